#pragma once
// The channel-aggregator's channel ids. The bridge reports the id as a plain integer; 0 is a
// package built without a channel.

namespace vandra::sdk {

enum class QuickChannelType : int {
    Nont = 0,
    Sy37 = 3,
    Downjoy = 4,
    PPTV = 5,
    YouKu = 7,
    UC = 9,
    Anzhi = 10,
    Wandoujia = 11,
    Qihoo360 = 12,
    Baidu = 14,
    Xiaomi = 15,
    Muzhiwan = 16,
    Vivo = 17,
    M2324 = 18,
    Ant = 19,
    Aiyouxi = 21,
    Ewan = 22,
    Oppo = 23,
    Huawei = 24,
    Jinli = 26,
    M4399 = 27,
    Sogou = 28,
    Lenovo = 29,
    Tencent = 32,
    PPS = 33,
    Coolpad = 43,
    Haima = 44,
    Guopan = 52,
    KuGou = 61,
    Gfan = 67,
    Meizu = 70,
    Letv = 75,
    Itools = 81,
    LieBao = 83,
    Keno = 87,
    Yiyu = 92,
    Droi = 95,
    Ccplay = 102,
    Shoumeng = 121,
    YouLong = 129,
    _7K = 135,
    Iapppay = 136,
    Letvs = 139,
    Haixin = 262,
    Yike = 277,
};

// The maker's own bridge's channel ids.
enum class QenChannelType : int { Nont = 0, Guopan = 10037 };

}  // namespace vandra::sdk

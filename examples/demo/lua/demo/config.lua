-- Local crypto and the small Utility helpers, as the game's scripts use them.
local function log(...)
  print("[demo.config] " .. string.format(...))
end

-- The per-device key is a secret: show its shape, never its digits.
local key = Utility.EncryptKey
log("EncryptKey: %d digits, none of them 9: %s", #key, tostring(not key:find("9")))

local secret = "玩家 Vandra 的存档"
local sealed = Utility.Encrypt(secret)
log("Encrypt -> %d Base64 characters; same again: %s", #sealed, tostring(Utility.Encrypt(secret) == sealed))
log("Decrypt round trip: %s", tostring(Utility.Decrypt(sealed) == secret))
local ok = pcall(Utility.Decrypt, "not base64!")
log("Decrypt of bad text raises a script error: %s", tostring(not ok))

for _, name in ipairs({ "Hero01", "勇者一号", "bad name", "emoji😀" }) do
  log("IsLegalChar(%q) = %s", name, tostring(Utility.IsLegalChar(name)))
end
log("RandomInt(1, 7) = %d, RandomFloat(0, 1) = %.3f", Utility.RandomInt(1, 7), Utility.RandomFloat(0, 1))
log("GetGamePlatform() = %s", Utility.GetGamePlatform())

-- Bytes with zeros inside travel untouched to native code.
local sb = LuaStringBuffer.New("msg\0body")
log("LuaStringBuffer holds %d bytes (byte 4 = %d)", #sb.buffer, sb.buffer[4])
sb:Clear()
log("after Clear the buffer is %s", tostring(sb.buffer))

/*
 * Builds its pictures, positions and strings once in the constructor and keeps them in public
 * members, so that a UI tree and a direct drawing start from the same data. BuildView turns these
 * members into UI objects and hands back the one that moves; it changes nothing in the screen, so
 * it can be called again for a fresh tree. SpriteAt gives that object's position from the frame
 * number alone, so runs over the same frames move it alike.
 */
#pragma once
// A game screen for the frame benchmarks, at 1080x1920: a full-screen background picture, 42
// icons, 16 lines of text and one 44-unit sprite that moves each frame. Built as a UI tree
// (what the shell draws) and kept as plain data (what a bare Cairo program draws).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/Image.h"
#include "render/TextLayout.h"
#include "ui/GComponent.h"
#include "ui/GImage.h"
#include "ui/GTextField.h"

namespace benchsupport {

struct GameScreen {
    static constexpr int kWidth = 1080, kHeight = 1920;
    static constexpr int kIcons = 42, kLines = 16;
    static constexpr float kSprite = 44;

    struct Box {
        float x, y, w, h;
    };

    std::shared_ptr<vandra::render::Image> background = vandra::render::Image::Create(540, 960);
    std::vector<std::shared_ptr<vandra::render::Image>> iconPictures;
    std::shared_ptr<vandra::render::Image> spritePicture = vandra::render::Image::Create(44, 44);
    std::vector<Box> icons;
    std::vector<Box> lines;
    std::vector<std::string> texts;
    float textSize = 30;

    GameScreen() {
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x)
                background->SetPixel(x, y, {uint8_t(40 + x / 6), uint8_t(30 + y / 8), uint8_t(90 + (x + y) % 64), 255});
        for (int k = 0; k < 6; ++k) {
            auto p = vandra::render::Image::Create(96, 96);
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 96; ++x) {
                    // Draws an opaque disc of radius 46 around (48, 48); the corners get alpha 0,
                    // so the icon has to be blended over the background.
                    int dx = x - 48, dy = y - 48;
                    bool in = dx * dx + dy * dy < 46 * 46;
                    p->SetPixel(x, y, {uint8_t(200 - k * 20), uint8_t(x * 2), uint8_t(y * 2), uint8_t(in ? 255 : 0)});
                }
            iconPictures.push_back(p);
        }
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 44; ++x)
                spritePicture->SetPixel(x, y, {255, uint8_t(x * 5), 40, uint8_t(x < 40 ? 255 : 120)});
        // Six columns by seven rows, 165 and 150 apart; the last row ends at 200 + 6 * 150 + 120 =
        // 1220, above the text at 1300.
        for (int i = 0; i < kIcons; ++i)
            icons.push_back({60.f + float(i % 6) * 165, 200.f + float(i / 6) * 150, 120, 120});
        for (int i = 0; i < kLines; ++i) {
            lines.push_back({60, 1300.f + float(i) * 38, 960, 38});
            texts.push_back(i % 3 ? "Quest " + std::to_string(i + 1) + ": collect the crystals of the north"
                                  : "第" + std::to_string(i + 1) + "章 北方的水晶 Chapter " + std::to_string(i + 1));
        }
    }

    // Where the sprite is in frame `n` (back and forth over the icons).
    static vandra::engine::Vector2 SpriteAt(long long n) {
        float span = 900;
        // The remainder runs from 0 up to 1800 and is folded at 900, so the sprite goes out and
        // back every 720 frames. At frame 400 it is 1000, which folds to 800 and gives x = 870.
        float t = std::fmod(float(n) * 2.5f, 2 * span);
        float x = t < span ? t : 2 * span - t;
        return {70 + x, 640 + 20 * std::sin(float(n) * 0.05f)};
    }

    // The same screen as a UI tree; `sprite` is the object that moves.
    std::shared_ptr<vandra::ui::GComponent> BuildView(vandra::ui::GObject** sprite) const {
        auto view = std::make_shared<vandra::ui::GComponent>();
        view->SetSize(kWidth, kHeight);
        auto bg = std::make_shared<vandra::ui::GImage>();
        bg->SetSize(kWidth, kHeight);
        bg->SetTexture(vandra::ui::NTexture::Create(background));
        view->AddChild(bg);
        // One texture per picture, shared by the icons that show it. With six pictures and six
        // columns, i % 6 gives each column the same picture in every row.
        std::vector<vandra::ui::NTexturePtr> textures;
        for (auto& p : iconPictures) textures.push_back(vandra::ui::NTexture::Create(p));
        for (int i = 0; i < kIcons; ++i) {
            auto icon = std::make_shared<vandra::ui::GImage>();
            icon->SetXY(icons[i].x, icons[i].y);
            icon->SetSize(icons[i].w, icons[i].h);
            icon->SetTexture(textures[i % textures.size()]);
            view->AddChild(icon);
        }
        vandra::ui::TextFormat f;
        f.size = textSize;
        f.color = {1, 1, 1, 1};
        for (int i = 0; i < kLines; ++i) {
            auto text = std::make_shared<vandra::ui::GTextField>();
            text->SetXY(lines[i].x, lines[i].y);
            text->SetSize(lines[i].w, lines[i].h);
            text->SetTextFormat(f);
            text->SetText(texts[i]);
            view->AddChild(text);
        }
        // Added after the other children. The caller gets a plain pointer that owns nothing, so
        // the returned view must be kept while that pointer is in use; `sprite` itself must not be
        // null.
        auto s = std::make_shared<vandra::ui::GImage>();
        s->SetSize(kSprite, kSprite);
        s->SetTexture(vandra::ui::NTexture::Create(spritePicture));
        vandra::engine::Vector2 at = SpriteAt(0);
        s->SetXY(at.x, at.y);
        view->AddChild(s);
        *sprite = s.get();
        return view;
    }
};

}  // namespace benchsupport

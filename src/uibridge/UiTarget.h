#pragma once
// How every call of the UI facade finds its target, and what it does when there is none. This
// is the one place that decides it; each operation only picks the form its row asks for.
//
//   No object. An id that names no object (empty, without "/", a view key that was never
//   registered or was removed whole, or an object the toolkit disposed on its own) makes a
//   setter or a binding do nothing (the earlier binding stays) and a getter return its neutral
//   value: 0, "", (0, 0) or none. SetFairyObjectZ alone raises for it (Require).
//
//   Lookup error. An unregistered number under a registered view key (an object removed by
//   RemovePackageObject, or removed twice) raises in every call that looks the id up, before
//   anything changes.
//
//   Wrong kind. A call that needs a kind (a text input's prompt, a button's selected state, a
//   component's scroll pane, ...) raises when the object is of another kind: Apply<T>,
//   Read<T>. A call that only applies to a kind does nothing for other kinds: ApplyIf<T>.
//
// The kinds are the ones scripts know rather than the toolkit's class tree: the toolkit
// builds its slider on its progress bar, yet to a script a slider is no progress bar. A
// component is every kind built as one (buttons, lists, bars, combo boxes).
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/GButton.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GLoader.h"
#include "ui/GProgressBar.h"
#include "ui/GTextInput.h"
#include "ui/ScrollPane.h"
#include "uibridge/UiRegistry.h"

namespace vandra::uibridge {

// Each kind scripts know: the toolkit's kind tag and the name errors give.
template <class T>
struct FacadeKind;
template <ui::ObjectKind K, const char* Name>
struct Exactly {
    static constexpr const char* name = Name;
    static bool Is(const ui::GObject& o) { return o.kind() == K; }
};
inline constexpr char kList[] = "list", kButton[] = "button", kTextInput[] = "text input",
                      kProgressBar[] = "progress bar", kSlider[] = "slider", kComboBox[] = "combo box",
                      kImage[] = "image", kLoader[] = "loader", kGraph[] = "graph";
// clang-format off
template <> struct FacadeKind<ui::GList> : Exactly<ui::ObjectKind::List, kList> {};
template <> struct FacadeKind<ui::GButton> : Exactly<ui::ObjectKind::Button, kButton> {};
template <> struct FacadeKind<ui::GTextInput> : Exactly<ui::ObjectKind::TextInput, kTextInput> {};
template <> struct FacadeKind<ui::GProgressBar> : Exactly<ui::ObjectKind::ProgressBar, kProgressBar> {};
template <> struct FacadeKind<ui::GSlider> : Exactly<ui::ObjectKind::Slider, kSlider> {};
template <> struct FacadeKind<ui::GComboBox> : Exactly<ui::ObjectKind::ComboBox, kComboBox> {};
template <> struct FacadeKind<ui::GImage> : Exactly<ui::ObjectKind::Image, kImage> {};
template <> struct FacadeKind<ui::GLoader> : Exactly<ui::ObjectKind::Loader, kLoader> {};
template <> struct FacadeKind<ui::GGraph> : Exactly<ui::ObjectKind::Graph, kGraph> {};
// clang-format on
template <>
struct FacadeKind<ui::GObject> {
    static constexpr const char* name = "object";
    static bool Is(const ui::GObject&) { return true; }
};
template <>
struct FacadeKind<ui::GComponent> {
    static constexpr const char* name = "component";
    static bool Is(const ui::GObject& o) { return dynamic_cast<const ui::GComponent*>(&o) != nullptr; }
};

inline const char* KindName(const ui::GObject& o) { return ui::ObjectKindName(o.kind()); }

// The object as kind T, or null when it is none (or of another kind).
template <class T>
T* As(const std::shared_ptr<ui::GObject>& obj) {
    return obj && FacadeKind<T>::Is(*obj) ? static_cast<T*>(obj.get()) : nullptr;
}

// The object as kind T; an error when it is of another kind.
template <class T>
T& Need(ui::GObject& obj) {
    if (FacadeKind<T>::Is(obj)) return static_cast<T&>(obj);
    throw std::runtime_error(std::string("the object is a ") + KindName(obj) + ", not a " + FacadeKind<T>::name);
}

// A component's scroll pane; an error for another kind or a component without one.
inline ui::ScrollPane& NeedScrollPane(ui::GObject& obj) {
    auto& com = Need<ui::GComponent>(obj);
    if (!com.scrollPane()) throw std::runtime_error("the component has no scroll pane");
    return *com.scrollPane();
}

// A list's scroll pane; an error for another kind or a list without one.
inline ui::ScrollPane& NeedListPane(ui::GObject& obj) {
    auto& list = Need<ui::GList>(obj);
    if (!list.scrollPane()) throw std::runtime_error("the list has no scroll pane");
    return *list.scrollPane();
}

// A setter or binding that needs kind T: no object, nothing; another kind, an error.
template <class T = ui::GObject, class F>
void Apply(const UiRegistry& ids, std::string_view comName, F&& apply) {
    if (auto o = ids.GetFairyObject(comName)) apply(Need<T>(*o));
}

// A setter or binding for kind T only: no object or another kind, nothing.
template <class T, class F>
void ApplyIf(const UiRegistry& ids, std::string_view comName, F&& apply) {
    auto o = ids.GetFairyObject(comName);
    if (T* t = As<T>(o)) apply(*t);
}

// A getter that needs kind T: no object, the neutral value; another kind, an error.
template <class T = ui::GObject, class R, class F>
R Read(const UiRegistry& ids, std::string_view comName, R neutral, F&& read) {
    auto o = ids.GetFairyObject(comName);
    return o ? static_cast<R>(read(Need<T>(*o))) : neutral;
}

// The one call for which no object is an error.
inline std::shared_ptr<ui::GObject> Require(const UiRegistry& ids, std::string_view comName) {
    auto o = ids.GetFairyObject(comName);
    if (!o) throw std::runtime_error("no object " + std::string(comName));
    return o;
}

}  // namespace vandra::uibridge

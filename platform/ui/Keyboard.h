#pragma once
// The on-screen keyboard: shown while a text input of a window is first
// responder, announced through the default notification centre with its
// frame in window coordinates. Also the traits shared by text inputs.
#include <cstddef>
#include <functional>
#include <string>

#include "ui/Geometry.h"

namespace ui {

class View;
class Responder;
class Window;

// A range of text in UTF-16 code units, as delegates receive it.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

enum class KeyboardType {
    Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };
// What a field's text is: card data is never repeated by readers of the screen.
enum class TextContentType { None, CreditCardNumber, CreditCardExpiration, CreditCardSecurityCode };

inline const char* const KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline const char* const KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline const char* const KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline const char* const KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo keys: ui::Rect values in window coordinates, and a double.
inline const char* const KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline const char* const KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline const char* const KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

class Keyboard {
public:
    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Window coordinates; the last frame shown (empty before the first show).
    Rect frame() const { return frame_; }
    // 216 points, or 253 on the widest phone screens.
    static double heightForScreenWidth(double width) { return width >= 414 ? 253 : 216; }
    static constexpr double animationDuration = 0.25;

    // Called by text inputs. `input` has just become first responder of its
    // window: shows the keyboard unless it is up already.
    void inputDidBeginEditing(View* input);
    // `input` gave up first responder: hides the keyboard unless another
    // input is taking over (see Handoff).
    void inputDidEndEditing(View* input);

    // While one exists, a resigning input does not hide the keyboard: the
    // next first responder is about to take it over.
    class Handoff {
    public:
        Handoff() { ++Keyboard::shared().handoffs_; }
        ~Handoff() { --Keyboard::shared().handoffs_; }
        Handoff(const Handoff&) = delete;
        Handoff& operator=(const Handoff&) = delete;
    };

    // Hides without notifications (test isolation).
    void reset();

private:
    Keyboard() = default;
    void post(const char* name, const Rect& begin, const Rect& end);

    bool visible_ = false;
    Rect frame_;
    int handoffs_ = 0;
};

// Moves first responder of `input`'s window to `input`: the current one is
// asked to resign first (false when it refuses or there is no window).
// Shared by the text inputs' becomeFirstResponder().
bool takeFirstResponder(View* input);
// Clears `input` as its window's first responder when it holds it.
void releaseFirstResponder(View* input);
// The text inputs' editing session. beginEditing: `input` becomes first
// responder when it can and `shouldBegin` consents, then `didBegin` runs and
// the keyboard shows; true while `input` is first responder afterwards.
bool beginEditing(View* input, const std::function<bool()>& shouldBegin, const std::function<void()>& didBegin);
// `input` gives first responder up when `shouldEnd` consents, then `didEnd`
// runs and the keyboard hides; true unless refused.
bool endEditing(View* input, const std::function<bool()>& shouldEnd, const std::function<void()>& didEnd);
// Whether `input` is its window's first responder.
bool holdsFirstResponder(const View* input);
// An input moving from its window to `newWindow` gives the keyboard up.
void endEditingOnLeavingWindow(View* input, Window* newWindow);
// The root of `view`'s hierarchy when that is a window, else null.
View* windowRoot(const View* view);

}  // namespace ui

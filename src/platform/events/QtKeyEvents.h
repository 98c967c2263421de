#pragma once

#include "platform/events/KeyTranslator.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QKeyEvent;

namespace pvl {

// The program's virtual key code and modifier flags (EventFlags bits) of a key press in
// one of the program's own windows. The desktop back end reads the window system's key
// code and modifier state (installed with setNativeKeyEventReader), so keys are known by
// their place on the keyboard and Caps Lock counts; events without them (the offscreen
// platform, events the program makes itself) are read from Qt's key and modifiers:
// Control is Command, Meta (Super) is Control, Alt is Option.
KeyStroke keyStrokeOfKeyEvent(const QKeyEvent& event);

// Reads a native key code and modifier state; nothing when it does not know the key.
using NativeKeyEventReader = std::function<std::optional<KeyStroke>(quint32 nativeScanCode, quint32 nativeModifiers)>;
void setNativeKeyEventReader(NativeKeyEventReader reader);

} // namespace pvl

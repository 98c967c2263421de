#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// Rectangles written as text, "{{x, y}, {w, h}}", the form the action rows and the
// configurator keep screen frames in.
namespace VXRectString {

// The rectangle the text names; nothing for any text that is not four finite numbers
// in that form (blanks around the parts are allowed).
std::optional<QRectF> parse(const QString& text);
// The text of a rectangle, each number in its shortest exact decimal form.
QString write(const QRectF& rect);

} // namespace VXRectString

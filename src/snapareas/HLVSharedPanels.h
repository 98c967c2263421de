#pragma once

#include <QtGlobal>

#include <functional>

class QColor;
class QColorDialog;
class QFontDialog;
class QWidget;

// The one colour panel and the one font panel of the snap-area editor, made on first
// use and kept above the snap-area windows. Main thread.
namespace HLVSharedPanels {

QColorDialog& colorPanel();
QFontDialog& fontPanel();
// Whether the panel exists (without making it).
bool hasColorPanel();
bool hasFontPanel();
// The window of the panel, or null while there is none.
const QWidget* colorPanelWindow();
const QWidget* fontPanelWindow();
void hideColorPanel();
void hideFontPanel();

// Every listener hears each change of the colour panel's colour (the panel need not
// exist yet). Returns a token for removing it.
quint64 addColorListener(std::function<void(const QColor&)> listener);
void removeColorListener(quint64 token);

} // namespace HLVSharedPanels

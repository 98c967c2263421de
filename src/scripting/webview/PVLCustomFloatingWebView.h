#pragma once

#include <QWebEngineView>

// The web view of a floating window; it draws exactly like its base class.
class PVLCustomFloatingWebView : public QWebEngineView
{
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;
};

#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Gesture;
class PVLFormService;

class QWidget;

// A configuration window opened from a form (a sheet over the preferences window). It
// owns its dialog, runs it window-modal and remembers the code it ended with.
class PVLFormSheet
{
public:
    explicit PVLFormSheet(QDialog* dialog);
    ~PVLFormSheet();
    PVLFormSheet(const PVLFormSheet&) = delete;
    PVLFormSheet& operator=(const PVLFormSheet&) = delete;

    QDialog* dialog() const { return m_dialog; }
    bool hasEnded() const { return m_ended; }
    int endCode() const { return m_endCode; }

private:
    friend class PVLFormSheets;
    QPointer<QDialog> m_dialog;
    bool m_ended = false;
    int m_endCode = 0;
};

// The configuration sheets the forms open by class name: each name has a factory that
// makes the sheet for the edited row (initWithGesture:).
class PVLFormSheets
{
public:
    using Factory = std::function<QDialog*(Gesture* gesture)>;

    static PVLFormSheets& shared();

    void registerSheet(const QString& className, Factory factory);
    void unregisterSheet(const QString& className) { m_factories.remove(className); }
    bool hasSheet(const QString& className) const { return m_factories.contains(className); }
    // The named sheet made for the row and not shown; null when the name has no factory
    // or the factory makes nothing. The caller owns it.
    QDialog* makeSheet(const QString& className, Gesture* row) const;

    // Makes the named sheet for the service's edited row, keeps it in the service's
    // currentCWC and opens it window-modal over window; when it ends the service's
    // genericDidEnd runs. A name without factory (or a factory that makes nothing) logs
    // and opens nothing. Returns the sheet opened, or null.
    PVLFormSheet* showSheet(const QString& className, PVLFormService& service, QWidget* window) const;
    // The same for a sheet the caller made (a sheet for a row that is no trigger).
    static PVLFormSheet* showDialog(QDialog* dialog, PVLFormService& service, QWidget* window);
    // A dialog taller than the screen's free height (less room for the window frame)
    // gets its controls in a scroll area; its button box stays below it, always in
    // reach. Nothing changes for a dialog that fits.
    static void fitToScreen(QDialog* dialog, QWidget* window);
    // Opens the dialog as a sheet of the window (window-modal as set by the caller), fitted
    // to the screen and kept on it, its title bar included.
    static void openOnScreen(QDialog* dialog, QWidget* window);
    // The window of the service's preferences window; null without one.
    static QWidget* preferencesWindowOf(const PVLFormService& service);

private:
    QHash<QString, Factory> m_factories;
};

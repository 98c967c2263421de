/*
 * Builds the two help windows for the Siri Remote, one on pairing and one on mouse control. Both
 * lay out translated, word-wrapped text; the pairing window adds a button that tries known
 * Bluetooth settings programs one after another until one starts.
 */
#include "input/devices/PVLSiriRemoteInfo.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* paragraph(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Qt::Window makes this a window of its own even when it has a parent, which still owns and
// deletes it.
PVLSiriRemotePairingInfo::PVLSiriRemotePairingInfo(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLSiriRemotePairingInfo"));
    setWindowTitle(tr("Pair the Siri Remote"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paragraph(tr("Hold the remote's Menu and Volume Up buttons for a few seconds, close to the "
                                   "computer, until it shows up in the Bluetooth settings. Then pair it there."),
                                this));
    auto* open = new QPushButton(tr("Open Bluetooth Settings"), this);
    open->setObjectName(QStringLiteral("openBluetoothPrefpane"));
    // Passing this as the context ends the connection when the window is destroyed, so the lambda
    // cannot run on a dead object.
    connect(open, &QPushButton::clicked, this, [this] { openBluetoothPrefpane(); });
    layout->addWidget(open);
}

bool PVLSiriRemotePairingInfo::openBluetoothPrefpane()
{
    // The desktops' Bluetooth settings, in the order they are tried.
    const std::pair<const char*, QStringList> programs[] = {
        {"gnome-control-center", {QStringLiteral("bluetooth")}},
        {"blueman-manager", {}},
        {"bluedevil-wizard", {}},
    };
    // Success means only that the process started, not that it showed its page. If
    // gnome-control-center cannot start, blueman-manager is tried next, and so on.
    for (const auto& [program, arguments] : programs)
        if (QProcess::startDetached(QString::fromLatin1(program), arguments))
            return true;
    return false;
}

PVLSiriRemoteMouseModeInfo::PVLSiriRemoteMouseModeInfo(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLSiriRemoteMouseModeInfo"));
    setWindowTitle(tr("Siri Remote Mouse Control"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paragraph(tr("In mouse control mode the remote's surface moves the pointer. A tap clicks; a tap "
                                   "on the right edge right-clicks. Tap and touch again to drag. Press the surface "
                                   "and move your finger to scroll. Hold Menu to switch the mode on and off."),
                                this));
}

#pragma once

#include <QString>

#include <functional>

class KeySequence;
class PivolanAppDelegate;

// Connects what the model asks of the application (the rich-text decoder, icon
// thumbnails for the store's icon repair, the system-generation flags) for as long as
// this object lives.
class PVLAppServices
{
public:
    explicit PVLAppServices(PivolanAppDelegate& delegate);
    ~PVLAppServices();
    PVLAppServices(const PVLAppServices&) = delete;
    PVLAppServices& operator=(const PVLAppServices&) = delete;

    // How keyboard shortcuts (binding strings) and key sequences are shown, as the
    // keyboard input provides it; without it they show as stored.
    static void setKeyDisplayTexts(std::function<QString(const QString&)> binding,
                                   std::function<QString(const KeySequence*)> sequence);

    // How a custom tap sequence is shown (the recorder's readable form); without it, as
    // stored.
    static void setTapSequenceDisplayText(std::function<QString(const QString&)> text);

private:
    class DataServices;
    DataServices* m_dataServices;
};

#pragma once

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

private:
    class DataServices;
    DataServices* m_dataServices;
};

/* A stand-in for the tablet vendor's multitouch framework with the four functions the
   program calls: initialising succeeds for API version 4; registering the attach
   callback calls it once; two tablets are attached. It counts the calls. */
#include <string.h>

typedef void (*AttachCallback)(const void* capability, void* userData);
typedef int (*FingerCallback)(const void* fingers, void* userData);

static int g_initialize, g_version, g_attach, g_fingers;

int WacomMTInitialize(int apiVersion)
{
    ++g_initialize;
    g_version = apiVersion;
    return apiVersion == 4 ? 0 : 1;
}

int WacomMTRegisterAttachCallback(AttachCallback callback, void* userData)
{
    ++g_attach;
    if (callback)
        callback(0, userData);
    return 0;
}

int WacomMTGetAttachedDeviceIDs(int* deviceIds, int bufferSize)
{
    if (bufferSize >= 2) {
        deviceIds[0] = 7;
        deviceIds[1] = 9;
    }
    return 2;
}

int WacomMTRegisterFingerReadCallback(int deviceId, const void* hitRect, int mode, FingerCallback callback,
                                      void* userData)
{
    (void)deviceId, (void)hitRect, (void)mode, (void)callback, (void)userData;
    ++g_fingers;
    return 0;
}

int pvlTestTabletCount(const char* what)
{
    if (!strcmp(what, "initialize"))
        return g_initialize;
    if (!strcmp(what, "version"))
        return g_version;
    if (!strcmp(what, "attach"))
        return g_attach;
    if (!strcmp(what, "fingers"))
        return g_fingers;
    return -1;
}

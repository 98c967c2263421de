#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pvl {

// One position fix. Accuracies are radii in metres, negative when unknown (a negative
// horizontal accuracy makes the fix invalid); speed (m/s) and course (degrees from true
// north) are negative when unknown.
struct LocationFix
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double speed = -1;
    double course = -1;
    double horizontalAccuracy = -1;
    double verticalAccuracy = -1;
    // Seconds since 1970 UTC.
    double timestamp = 0;
};

// The system's location facility as the location service uses it: whether the program
// may read the position, and a stream of fixes while updates run. Callbacks come on the
// main thread. The application installs the system's; tests install a simulated one.
class LocationProvider
{
public:
    enum class Authorization
    {
        NotDetermined,
        Denied,
        Authorized
    };
    // The error codes of failures: the position is unknown for now, access was refused.
    static constexpr int kErrorLocationUnknown = 0;
    static constexpr int kErrorDenied = 1;

    struct Delegate
    {
        std::function<void(const LocationFix&)> didUpdateLocation;
        std::function<void(int code, const QString& message)> didFail;
    };

    virtual ~LocationProvider() = default;

    virtual Authorization authorizationStatus() const = 0;
    virtual void setDelegate(Delegate delegate) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};

// The provider the program uses (never null); tests install their own.
LocationProvider& locationProvider();
void setLocationProvider(LocationProvider* provider);

// Fixes, failures and the authorization a test sets; it notes whether updates run.
class SimLocationProvider : public LocationProvider
{
public:
    Authorization authorizationStatus() const override { return m_authorization; }
    void setDelegate(Delegate delegate) override { m_delegate = std::move(delegate); }
    void startUpdatingLocation() override
    {
        m_updating = true;
        ++m_starts;
    }
    void stopUpdatingLocation() override { m_updating = false; }

    void setAuthorizationStatus(Authorization a) { m_authorization = a; }
    bool updating() const { return m_updating; }
    int starts() const { return m_starts; }
    // Delivers a fix or a failure to the delegate, as the system would.
    void deliver(const LocationFix& fix)
    {
        if (m_delegate.didUpdateLocation)
            m_delegate.didUpdateLocation(fix);
    }
    void fail(int code, const QString& message)
    {
        if (m_delegate.didFail)
            m_delegate.didFail(code, message);
    }

private:
    Authorization m_authorization = Authorization::NotDetermined;
    Delegate m_delegate;
    bool m_updating = false;
    int m_starts = 0;
};

} // namespace pvl

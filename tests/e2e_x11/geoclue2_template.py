'''A stand-in for GeoClue 2 on the system bus, as a python3-dbusmock template: the manager
hands out one client; starting the client sets its location (the position given in the
parameters "Latitude", "Longitude", "Accuracy") and signals LocationUpdated. A client whose
DesktopId is in the parameter "Denied" (a list) is refused with AccessDenied.
'''

import time

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
CLIENT_PATH = '/org/freedesktop/GeoClue2/Client/1'
LOCATION_PATH = '/org/freedesktop/GeoClue2/Client/1/Location/1'


def load(mock, parameters):
    position = {
        'Latitude': dbus.Double(parameters.get('Latitude', 0.0)),
        'Longitude': dbus.Double(parameters.get('Longitude', 0.0)),
        'Accuracy': dbus.Double(parameters.get('Accuracy', 30.0)),
        'Altitude': dbus.Double(parameters.get('Altitude', 520.0)),
        'Speed': dbus.Double(-1.0),
        'Heading': dbus.Double(-1.0),
        'Description': dbus.String('stand-in'),
        'Timestamp': dbus.Struct((dbus.UInt64(int(time.time())), dbus.UInt64(0)), signature='tt'),
    }
    denied = list(parameters.get('Denied', []))

    def start(client):
        if str(client.Get(CLIENT_IFACE, 'DesktopId')) in denied:
            raise dbus.exceptions.DBusException('not allowed', name='org.freedesktop.DBus.Error.AccessDenied')
        if LOCATION_PATH not in mockobject.objects:
            client.AddObject(LOCATION_PATH, LOCATION_IFACE, position, [])
        client.Set(CLIENT_IFACE, 'Location', dbus.ObjectPath(LOCATION_PATH))
        client.Set(CLIENT_IFACE, 'Active', True)
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [dbus.ObjectPath('/'), dbus.ObjectPath(LOCATION_PATH)])

    def stop(client):
        client.Set(CLIENT_IFACE, 'Active', False)

    def get_client(manager):
        if CLIENT_PATH not in mockobject.objects:
            manager.AddObject(CLIENT_PATH, CLIENT_IFACE, {
                'Location': dbus.ObjectPath('/'),
                'DistanceThreshold': dbus.UInt32(0),
                'TimeThreshold': dbus.UInt32(0),
                'DesktopId': dbus.String(''),
                'RequestedAccuracyLevel': dbus.UInt32(0),
                'Active': dbus.Boolean(False),
            }, [])
            client = mockobject.objects[CLIENT_PATH]
            client.AddMethod(CLIENT_IFACE, 'Start', '', '', start)
            client.AddMethod(CLIENT_IFACE, 'Stop', '', '', stop)
        return dbus.ObjectPath(CLIENT_PATH)

    mock.AddProperties(MAIN_IFACE, {
        'InUse': dbus.Boolean(False),
        'AvailableAccuracyLevel': dbus.UInt32(8),
    })
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', get_client)
    mock.AddMethod(MAIN_IFACE, 'CreateClient', '', 'o', get_client)
    mock.AddMethod(MAIN_IFACE, 'DeleteClient', 'o', '', lambda manager, path: None)
    mock.AddMethod(MAIN_IFACE, 'AddAgent', 's', '', lambda manager, agent: None)

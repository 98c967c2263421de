// pvl-evdev-node-kit: input device nodes served from user space through FUSE, for tests
// on machines without /dev/uinput and udev. Each node is a file in the mounted folder
// that behaves as the kernel's evdev node of a device described by an evemu-record
// file: it answers the ioctls a reader asks at start (version, ids, name, event and
// property bits, absolute axes, key/LED/switch state, multitouch slot state, grab) in
// the kernel's restricted ioctl mode, and hands out the device's events as input_event
// records, to blocking and non-blocking reads and to poll. While one open file holds
// the grab, only it gets events, as with the kernel.
//
// Usage: pvl-evdev-node-kit FOLDER   (FOLDER is mounted until stdin ends or SIGTERM)
// Commands on stdin, one a line; each answers one line on stdout when done:
//   plug NAME RECORDING      a node FOLDER/NAME of the recorded device   -> "plugged NAME"
//   play NAME RECORDING      the recording's events at their recorded pace,
//                            stamped with the real-time clock            -> "played NAME"
//   unplug NAME              the node goes away: open files read ENODEV and
//                            poll POLLHUP, the name is no longer found   -> "unplugged NAME"
// The kit also says "opened NAME N", "closed NAME N" (N files open now), "grabbed NAME",
// "released NAME"; and "error ..." for a command it could not do.

#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>

#include <linux/input.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Recording
{
    std::string name;
    input_id id = {};
    std::vector<uint8_t> props;
    // The event-code bits of each event type (index 0: the types themselves).
    std::map<int, std::vector<uint8_t>> bits;
    std::map<int, input_absinfo> abs;
    struct Event
    {
        double time;
        int type, code, value;
    };
    std::vector<Event> events;

    bool hasBit(int type, int code) const
    {
        const auto it = bits.find(type);
        return it != bits.end() && size_t(code / 8) < it->second.size() && (it->second[code / 8] >> (code % 8)) & 1;
    }
};

// The text format of evemu-record: N: name, I: bus vendor product version (hex),
// P: property bytes, B: type followed by bit bytes (continued on further B: lines of
// the same type), A: code min max fuzz flat resolution, E: time type code value.
bool parseRecording(const std::string& path, Recording& r, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "N:") {
            std::getline(s >> std::ws, r.name);
        } else if (tag == "I:") {
            unsigned bus, vendor, product, version;
            s >> std::hex >> bus >> vendor >> product >> version;
            r.id = input_id{uint16_t(bus), uint16_t(vendor), uint16_t(product), uint16_t(version)};
        } else if (tag == "P:") {
            unsigned byte;
            while (s >> std::hex >> byte)
                r.props.push_back(uint8_t(byte));
        } else if (tag == "B:") {
            unsigned type, byte;
            s >> std::hex >> type;
            while (s >> std::hex >> byte)
                r.bits[int(type)].push_back(uint8_t(byte));
        } else if (tag == "A:") {
            unsigned code;
            input_absinfo a = {};
            s >> std::hex >> code >> std::dec >> a.minimum >> a.maximum >> a.fuzz >> a.flat >> a.resolution;
            r.abs[int(code)] = a;
        } else if (tag == "E:") {
            Recording::Event e;
            unsigned type, code;
            int value;
            s >> e.time >> std::hex >> type >> code >> std::dec >> value;
            if (!s)
                continue;
            e.type = int(type);
            e.code = int(code);
            e.value = value;
            r.events.push_back(e);
        }
    }
    // An axis is the device's only with its range: bits without an A: line are cleared.
    std::vector<uint8_t>& axes = r.bits[EV_ABS];
    for (size_t code = 0; code < axes.size() * 8; ++code)
        if (!r.abs.count(int(code)))
            axes[code / 8] &= uint8_t(~(1u << (code % 8)));
    return true;
}

struct Node;

struct Handle
{
    Node* node = nullptr;
    std::deque<input_event> queue;
    fuse_pollhandle* poll = nullptr;
    fuse_req_t pendingRead = nullptr;
    size_t pendingSize = 0;
    // The multitouch axis the next slot-state request is about: a reader asks them in
    // ascending order, and the request carries no input in restricted mode.
    int mtCursor = ABS_MT_SLOT;
};

struct Node
{
    std::string name;
    fuse_ino_t ino = 0;
    Recording device;
    std::set<Handle*> handles;
    Handle* grab = nullptr;
    bool gone = false;
};

std::mutex g_mutex;
std::map<std::string, Node*> g_present;
std::map<fuse_ino_t, std::unique_ptr<Node>> g_nodes;
fuse_ino_t g_nextIno = 2;
fuse_session* g_session = nullptr;
std::mutex g_outMutex;

void say(const char* format, ...)
{
    std::lock_guard lock(g_outMutex);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Node* nodeOf(fuse_ino_t ino)
{
    const auto it = g_nodes.find(ino);
    return it == g_nodes.end() ? nullptr : it->second.get();
}

struct stat attributesOf(fuse_ino_t ino)
{
    struct stat st = {};
    st.st_ino = ino;
    st.st_uid = getuid();
    st.st_gid = getgid();
    if (ino == FUSE_ROOT_ID) {
        st.st_mode = S_IFDIR | 0755;
        st.st_nlink = 2;
    } else {
        st.st_mode = S_IFREG | 0660;
        st.st_nlink = 1;
    }
    return st;
}

// Hands queued events to a waiting read and tells a waiting poll. Under g_mutex.
void wake(Handle* h)
{
    if (h->pendingRead && (!h->queue.empty() || h->node->gone)) {
        fuse_req_t req = h->pendingRead;
        h->pendingRead = nullptr;
        if (h->node->gone) {
            fuse_reply_err(req, ENODEV);
        } else {
            std::vector<input_event> out;
            while (!h->queue.empty() && (out.size() + 1) * sizeof(input_event) <= h->pendingSize) {
                out.push_back(h->queue.front());
                h->queue.pop_front();
            }
            fuse_reply_buf(req, reinterpret_cast<const char*>(out.data()), out.size() * sizeof(input_event));
        }
    }
    if (h->poll && (!h->queue.empty() || h->node->gone)) {
        fuse_lowlevel_notify_poll(h->poll);
        fuse_pollhandle_destroy(h->poll);
        h->poll = nullptr;
    }
}

// ---- file system

void kitLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_present.find(name);
    if (parent != FUSE_ROOT_ID || it == g_present.end()) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_entry_param e = {};
    e.ino = it->second->ino;
    e.attr = attributesOf(e.ino);
    // Nothing is cached: a node that went away is not found any more.
    e.attr_timeout = 0;
    e.entry_timeout = 0;
    fuse_reply_entry(req, &e);
}

void kitGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    std::lock_guard lock(g_mutex);
    if (ino != FUSE_ROOT_ID && !nodeOf(ino)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = attributesOf(ino);
    fuse_reply_attr(req, &st, 0);
}

void kitReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::vector<std::pair<std::string, fuse_ino_t>> entries = {{".", FUSE_ROOT_ID}, {"..", FUSE_ROOT_ID}};
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [name, node] : g_present)
            entries.emplace_back(name, node->ino);
    }
    std::vector<char> buf(size);
    size_t used = 0;
    for (size_t i = size_t(off); i < entries.size(); ++i) {
        const struct stat st = attributesOf(entries[i].second);
        const size_t n =
            fuse_add_direntry(req, buf.data() + used, size - used, entries[i].first.c_str(), &st, off_t(i + 1));
        if (n > size - used)
            break;
        used += n;
    }
    fuse_reply_buf(req, buf.data(), used);
}

void kitOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    std::lock_guard lock(g_mutex);
    Node* node = nodeOf(ino);
    if (!node || node->gone) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    auto* h = new Handle;
    h->node = node;
    node->handles.insert(h);
    fi->fh = reinterpret_cast<uint64_t>(h);
    fi->direct_io = 1;
    fi->nonseekable = 1;
    fuse_reply_open(req, fi);
    say("opened %s %zu", node->name.c_str(), node->handles.size());
}

void kitRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    std::lock_guard lock(g_mutex);
    auto* h = reinterpret_cast<Handle*>(fi->fh);
    Node* node = h->node;
    if (node->grab == h) {
        node->grab = nullptr;
        say("released %s", node->name.c_str());
    }
    if (h->poll)
        fuse_pollhandle_destroy(h->poll);
    node->handles.erase(h);
    delete h;
    fuse_reply_err(req, 0);
    say("closed %s %zu", node->name.c_str(), node->handles.size());
}

void kitRead(fuse_req_t req, fuse_ino_t, size_t size, off_t, fuse_file_info* fi)
{
    std::lock_guard lock(g_mutex);
    auto* h = reinterpret_cast<Handle*>(fi->fh);
    if (h->node->gone) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    if (size < sizeof(input_event)) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    if (h->queue.empty() && (fi->flags & O_NONBLOCK)) {
        fuse_reply_err(req, EAGAIN);
        return;
    }
    if (h->pendingRead) {
        fuse_reply_err(req, EBUSY);
        return;
    }
    h->pendingRead = req;
    h->pendingSize = size;
    wake(h);
}

void kitPoll(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, fuse_pollhandle* ph)
{
    std::lock_guard lock(g_mutex);
    auto* h = reinterpret_cast<Handle*>(fi->fh);
    unsigned events = 0;
    if (h->node->gone)
        events = POLLHUP | POLLERR;
    else if (!h->queue.empty())
        events = POLLIN | POLLRDNORM;
    if (ph) {
        if (h->poll)
            fuse_pollhandle_destroy(h->poll);
        h->poll = ph;
    }
    fuse_reply_poll(req, events);
    wake(h);
}

// The answer to a request for bits: as many bytes as asked, zero beyond the device's.
void replyBits(fuse_req_t req, const std::vector<uint8_t>& bits, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    std::copy_n(bits.begin(), std::min(size, bits.size()), out.begin());
    fuse_reply_ioctl(req, int(size), out.data(), size);
}

void kitIoctl(fuse_req_t req, fuse_ino_t, unsigned int cmd, void*, fuse_file_info* fi, unsigned, const void* in,
              size_t inSize, size_t outSize)
{
    std::lock_guard lock(g_mutex);
    auto* h = reinterpret_cast<Handle*>(fi->fh);
    Node* node = h->node;
    const Recording& d = node->device;
    if (node->gone) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    if (_IOC_TYPE(cmd) != 'E') {
        fuse_reply_err(req, ENOTTY);
        return;
    }
    const unsigned nr = _IOC_NR(cmd);
    const size_t size = _IOC_SIZE(cmd);
    const size_t asked = std::min(size, outSize);
    if (cmd == EVIOCGVERSION) {
        const int version = EV_VERSION;
        fuse_reply_ioctl(req, 0, &version, sizeof version);
    } else if (cmd == EVIOCGID) {
        fuse_reply_ioctl(req, 0, &d.id, sizeof d.id);
    } else if (cmd == EVIOCGREP) {
        const unsigned int rep[2] = {250, 33};
        fuse_reply_ioctl(req, 0, rep, sizeof rep);
    } else if (cmd == EVIOCGRAB) {
        int value = 0;
        if (inSize >= sizeof value)
            std::memcpy(&value, in, sizeof value);
        if (value) {
            if (node->grab) {
                fuse_reply_err(req, EBUSY);
                return;
            }
            node->grab = h;
            say("grabbed %s", node->name.c_str());
        } else {
            if (node->grab != h) {
                fuse_reply_err(req, EINVAL);
                return;
            }
            node->grab = nullptr;
            say("released %s", node->name.c_str());
        }
        fuse_reply_ioctl(req, 0, nullptr, 0);
    } else if (cmd == EVIOCSCLOCKID) {
        fuse_reply_ioctl(req, 0, nullptr, 0);
    } else if (_IOC_DIR(cmd) != _IOC_READ) {
        fuse_reply_err(req, ENOTTY);
    } else if (nr == _IOC_NR(EVIOCGNAME(0))) {
        std::vector<char> out(asked, 0);
        const size_t n = std::min(asked, d.name.size() + 1);
        std::copy_n(d.name.c_str(), n, out.begin());
        fuse_reply_ioctl(req, int(n), out.data(), asked);
    } else if (nr == _IOC_NR(EVIOCGPHYS(0)) || nr == _IOC_NR(EVIOCGUNIQ(0))) {
        fuse_reply_err(req, ENOENT);
    } else if (nr == _IOC_NR(EVIOCGPROP(0))) {
        replyBits(req, d.props, asked);
    } else if (nr == _IOC_NR(EVIOCGKEY(0)) || nr == _IOC_NR(EVIOCGLED(0)) || nr == _IOC_NR(EVIOCGSND(0)) ||
               nr == _IOC_NR(EVIOCGSW(0))) {
        // Nothing is held down at any moment a reader asks.
        replyBits(req, {}, asked);
    } else if (nr == _IOC_NR(EVIOCGMTSLOTS(0))) {
        // The next multitouch axis the device has, after the one answered last.
        int axis = h->mtCursor;
        do {
            axis = axis >= ABS_MT_TOOL_Y ? ABS_MT_SLOT + 1 : axis + 1;
        } while (!d.hasBit(EV_ABS, axis) && axis != h->mtCursor);
        h->mtCursor = axis;
        std::vector<int32_t> out(std::max<size_t>(1, asked / sizeof(int32_t)), 0);
        out[0] = axis;
        // Every slot is free: no tracking id.
        if (axis == ABS_MT_TRACKING_ID)
            std::fill(out.begin() + 1, out.end(), -1);
        fuse_reply_ioctl(req, 0, out.data(), std::min(asked, out.size() * sizeof(int32_t)));
    } else if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
        const int type = int(nr - _IOC_NR(EVIOCGBIT(0, 0)));
        const auto it = d.bits.find(type);
        replyBits(req, it == d.bits.end() ? std::vector<uint8_t>{} : it->second, asked);
    } else if (nr >= _IOC_NR(EVIOCGABS(0)) && nr <= _IOC_NR(EVIOCGABS(ABS_MAX))) {
        const int code = int(nr - _IOC_NR(EVIOCGABS(0)));
        const auto it = d.abs.find(code);
        if (it == d.abs.end() || !d.hasBit(EV_ABS, code)) {
            fuse_reply_err(req, EINVAL);
            return;
        }
        fuse_reply_ioctl(req, 0, &it->second, std::min(asked, sizeof it->second));
    } else {
        fuse_reply_err(req, ENOTTY);
    }
}

// ---- commands

void plug(const std::string& name, const std::string& path)
{
    auto node = std::make_unique<Node>();
    std::string error;
    if (!parseRecording(path, node->device, error)) {
        say("error %s", error.c_str());
        return;
    }
    std::lock_guard lock(g_mutex);
    if (g_present.count(name)) {
        say("error %s is plugged in", name.c_str());
        return;
    }
    node->name = name;
    node->ino = g_nextIno++;
    g_present[name] = node.get();
    g_nodes[node->ino] = std::move(node);
    say("plugged %s", name.c_str());
}

// The node plugged in under the name; says so when there is none. Under g_mutex.
Node* presentNode(const std::string& name)
{
    const auto it = g_present.find(name);
    if (it != g_present.end())
        return it->second;
    say("error %s is not plugged in", name.c_str());
    return nullptr;
}

void unplug(const std::string& name)
{
    {
        std::lock_guard lock(g_mutex);
        Node* node = presentNode(name);
        if (!node)
            return;
        g_present.erase(name);
        node->gone = true;
        for (Handle* h : node->handles)
            wake(h);
    }
    fuse_lowlevel_notify_inval_entry(g_session, FUSE_ROOT_ID, name.c_str(), name.size());
    say("unplugged %s", name.c_str());
}

void play(const std::string& name, const std::string& path)
{
    Recording r;
    std::string error;
    if (!parseRecording(path, r, error)) {
        say("error %s", error.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double first = r.events.empty() ? 0 : r.events.front().time;
    for (const Recording::Event& e : r.events) {
        // The device's own pace: the recorded gap between events.
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(e.time - first)));
        std::lock_guard lock(g_mutex);
        Node* node = presentNode(name);
        if (!node)
            return;
        timeval now;
        gettimeofday(&now, nullptr);
        input_event ev = {};
        ev.input_event_sec = now.tv_sec;
        ev.input_event_usec = now.tv_usec;
        ev.type = uint16_t(e.type);
        ev.code = uint16_t(e.code);
        ev.value = e.value;
        for (Handle* h : node->handles) {
            if (node->grab && node->grab != h)
                continue;
            h->queue.push_back(ev);
            if (e.type == EV_SYN && e.code == SYN_REPORT)
                wake(h);
        }
    }
    say("played %s", name.c_str());
}

pthread_t g_loopThread;

void control()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream s(line);
        std::string command, name, path;
        s >> command >> name >> path;
        if (command == "plug")
            plug(name, path);
        else if (command == "play")
            play(name, path);
        else if (command == "unplug")
            unplug(name);
        else if (!command.empty())
            say("error unknown command %s", command.c_str());
    }
    // The end of the commands ends the kit: the loop is woken by the signal it handles.
    fuse_session_exit(g_session);
    pthread_kill(g_loopThread, SIGTERM);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    fuse_lowlevel_ops ops = {};
    ops.lookup = kitLookup;
    ops.getattr = kitGetattr;
    ops.readdir = kitReaddir;
    ops.open = kitOpen;
    ops.release = kitRelease;
    ops.read = kitRead;
    ops.poll = kitPoll;
    ops.ioctl = kitIoctl;
    char* args[] = {argv[0], const_cast<char*>("-o"), const_cast<char*>("fsname=pvl-evdev-node-kit")};
    fuse_args fargs = FUSE_ARGS_INIT(3, args);
    g_session = fuse_session_new(&fargs, &ops, sizeof ops, nullptr);
    if (!g_session)
        return 1;
    if (fuse_set_signal_handlers(g_session) != 0 || fuse_session_mount(g_session, argv[1]) != 0) {
        fuse_session_destroy(g_session);
        return 1;
    }
    say("mounted %s", argv[1]);
    g_loopThread = pthread_self();
    std::thread commands(control);
    commands.detach();
    const int rc = fuse_session_loop(g_session);
    fuse_session_unmount(g_session);
    fuse_remove_signal_handlers(g_session);
    fuse_session_destroy(g_session);
    return rc < 0 ? 1 : 0;
}

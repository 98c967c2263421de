#!/usr/bin/python3
# Resident memory of the script runner service over many distinct scripts: the runner
# runs on a bus of its own (dbus-run-session), this script owns the program's bus name
# (the runner serves no one else) and sends one distinct one-line JavaScript source after
# another on one connection, reading the service's VmRSS every STEP scripts.
#
#   bench/runner_memory.py [path/to/pivolan-script-runner] [COUNT] [STEP]
#       defaults: build/src/pivolan/pivolan-script-runner, 10000, 1000
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNNER = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build/src/pivolan/pivolan-script-runner")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
STEP = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
SERVICE = "com.diduzuro.PivolanAppleScriptRunner"
PROGRAM = "com.diduzuro.Pivolan"

if not os.access(RUNNER, os.X_OK):
    sys.exit("no runner at %s" % RUNNER)
if os.environ.get("PVL_RUNNER_MEMORY_BUS") != "1":
    # A bus of its own, so that nothing else owns the names.
    env = dict(os.environ, PVL_RUNNER_MEMORY_BUS="1")
    sys.exit(subprocess.call(["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), RUNNER,
                              str(COUNT), str(STEP)], env=env))

import dbus  # noqa: E402 (python3-dbus, only needed on the private bus)

bus = dbus.SessionBus()
if bus.request_name(PROGRAM, 0) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("could not own %s" % PROGRAM)
runner = subprocess.Popen([RUNNER, "--service", SERVICE])
deadline = time.time() + 30
while not bus.name_has_owner(SERVICE):
    if time.time() > deadline or runner.poll() is not None:
        sys.exit("the runner did not take %s" % SERVICE)
    time.sleep(0.05)
service = dbus.Interface(bus.get_object(SERVICE, "/", introspect=False), SERVICE + "Protocol")


def run(source):
    sources = dbus.Array([] if source is None else [source], signature="s")
    return service.runAppleScript(sources, dbus.Double(100.0), dbus.Boolean(True), timeout=100)


def rss_mib():
    with open("/proc/%d/status" % runner.pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


try:
    run(None)  # the warm-up the program sends first
    # One script comes back every 10 scripts, as a widget's would: while it stays made,
    # its global counts on from run to run.
    warm = "var runs = (typeof runs === 'number' ? runs : 0) + 1; runs"
    warm_runs = 0
    print("%8s %10s" % ("scripts", "RSS (MiB)"))
    print("%8d %10.1f" % (0, rss_mib()))
    start = time.time()
    for i in range(1, COUNT + 1):
        answer = run("var v%d = %d; v%d + 1" % (i, i, i))
        if answer != str(i + 1):
            sys.exit("script %d answered %r" % (i, answer))
        if i % 10 == 0:
            warm_runs += 1
            answer = run(warm)
            if answer != str(warm_runs):
                print("the recurring script was made afresh after %d scripts (run %s)" % (i, answer))
                warm_runs = int(answer)
        if i % STEP == 0:
            print("%8d %10.1f" % (i, rss_mib()), flush=True)
    print("%.1f s for %d scripts; the recurring script ran %d times in one engine" % (time.time() - start, COUNT,
                                                                                     warm_runs))
finally:
    runner.terminate()
    runner.wait()

#!/usr/bin/env python3
# Evaluates a script in a page of a running program whose web engine listens for the
# remote debugging protocol, as a developer's browser tools would:
#   devtools_eval.py PORT URL_SUFFIX EXPRESSION
# The page is the first one the engine lists whose address ends with URL_SUFFIX; the
# expression may give a promise, which is waited for. Prints the value (JSON for what is
# no text) and exits 0; tells on standard error what went wrong and exits 1. Waits up to
# 20 s for the page.
import asyncio
import json
import sys
import time
import urllib.request

import websockets

port, suffix, expression = sys.argv[1], sys.argv[2], sys.argv[3]


def page_socket():
    deadline = time.monotonic() + 20
    seen = []
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as answer:
                seen = json.load(answer)
            for page in seen:
                if page.get("url", "").endswith(suffix) and page.get("webSocketDebuggerUrl"):
                    return page["webSocketDebuggerUrl"]
        except OSError:
            pass
        time.sleep(0.2)
    sys.exit(f"no page ending with {suffix}; seen: {[p.get('url') for p in seen]}")


async def evaluate(address):
    async with websockets.connect(address, max_size=None, open_timeout=20) as socket:
        await socket.send(json.dumps({"id": 1, "method": "Runtime.evaluate", "params": {
            "expression": expression, "awaitPromise": True, "returnByValue": True}}))
        while True:
            message = json.loads(await asyncio.wait_for(socket.recv(), 20))
            if message.get("id") != 1:
                continue
            result = message.get("result", {})
            if "exceptionDetails" in result or "result" not in result:
                sys.exit(f"evaluation failed: {message}")
            value = result["result"].get("value")
            print(value if isinstance(value, str) else json.dumps(value), end="")
            return


asyncio.run(evaluate(page_socket()))

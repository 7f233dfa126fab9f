"""lumod's answers while hostile clients sit on idle connections.

  python3 bench/lumod_idle.py PORT AK SK IDLE SAMPLES

Opens IDLE connections that send nothing (a second process holds them and
reopens every one the server closes), then times SAMPLES new clients, one
after another, each connecting and sending one signed GET /v1/evons.
Prints the count answered, p50, p99 and the slowest, in milliseconds; a
client that waited 10 s or had its connection reset counts as failed.
"""
import base64, hashlib, hmac, multiprocessing, selectors, socket, sys, time

def signed_get(port, ak, sk):
    host = f"127.0.0.1:{port}"
    mac = hmac.new(sk.encode(), f"GET /v1/evons\nHost: {host}\n\n".encode(), hashlib.sha1).digest()
    auth = "Kelto " + ak + ":" + base64.urlsafe_b64encode(mac).decode()
    return (f"GET /v1/evons HTTP/1.1\r\nHost: {host}\r\nAuthorization: {auth}\r\n"
            f"X-Reqid: benchidleclient1\r\nConnection: close\r\n\r\n").encode()

def hold(port, n, ready, stop):
    sel = selectors.DefaultSelector()
    def open_one():
        while True:
            try:
                s = socket.create_connection(("127.0.0.1", port))
                sel.register(s, selectors.EVENT_READ)
                return
            except OSError:
                time.sleep(0.01)
    for _ in range(n):
        open_one()
    ready.set()
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.1):
            s = key.fileobj
            try:
                gone = s.recv(4096) == b""
            except OSError:
                gone = True
            if gone:
                sel.unregister(s)
                s.close()
                open_one()

def one(port, request):
    t = time.perf_counter()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(request)
        got = b""
        while True:
            b = s.recv(65536)
            if not b:
                break
            got += b
        s.close()
    except OSError:
        return None
    if not got.startswith(b"HTTP/1.1 200 "):
        return None
    return (time.perf_counter() - t) * 1e3

def main():
    port, ak, sk, idle, samples = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    request = signed_get(port, ak, sk)
    ready, stop = multiprocessing.Event(), multiprocessing.Event()
    holder = multiprocessing.Process(target=hold, args=(port, idle, ready, stop))
    holder.start()
    ready.wait()
    times, failed = [], 0
    deadline = time.monotonic() + 120
    for _ in range(samples):
        if time.monotonic() > deadline:
            break
        ms = one(port, request)
        if ms is None:
            failed += 1
        else:
            times.append(ms)
    stop.set()
    holder.join()
    times.sort()
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] if times else float("nan")
    print(f"idle={idle} answered={len(times)} failed={failed} "
          f"p50={pick(0.5):.2f}ms p99={pick(0.99):.2f}ms max={times[-1] if times else float('nan'):.2f}ms")

if __name__ == "__main__":
    main()

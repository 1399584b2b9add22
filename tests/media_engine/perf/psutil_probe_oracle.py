#!/usr/bin/python3
"""Prints what psutil reads of a process and the machine, one JSON line.

Usage: psutil_probe_oracle.py PID
The system probe tests run it beside their own readings (psutil is the
oracle: python3-psutil).
"""
import json
import sys

import psutil


def main():
    pid = int(sys.argv[1])
    process = psutil.Process(pid)
    threads = {str(t.id): t.user_time + t.system_time for t in process.threads()}
    times = psutil.cpu_times()
    busy = (times.user + times.nice + times.system + times.irq +
            times.softirq + times.steal)
    idle = times.idle + times.iowait
    memory = psutil.virtual_memory()
    print(json.dumps({
        "threads": threads,
        "busy": busy,
        "idle": idle,
        "total_mb": memory.total / 1048576.0,
        "used_mb": (memory.total - memory.available) / 1048576.0,
        "rss_mb": process.memory_info().rss / 1048576.0,
        "cpu_count": psutil.cpu_count(),
    }))


if __name__ == "__main__":
    main()

"""The checks of the end-to-end tests: each prints "ok" or "FAIL" with what
it looked at, and FAILURES keeps the failed ones for the summary at the end."""

FAILURES = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message, flush=True)
    if not condition:
        FAILURES.append(message)
    return condition

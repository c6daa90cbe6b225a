"""What the tools' Python tests share: counted checks, a tool's run with its
exit status checked, and the closing count.

    from checks import FAILURES, check, run_tool, checks_status
    check(value == 3, "the value is 3")
    result = run_tool(tool, "--json", path, expect=0, text=True)
    return checks_status()
"""
import os
import subprocess

FAILURES = []


def check(condition, what):
    """Counts a failed check (printed with `what`); gives `condition` back."""
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what)
    return condition


def run_tool(tool, *args, expect=None, stdin=None, text=False, timeout=300):
    """Runs `tool` with `args`, output captured (as text with `text`); with
    `expect`, checks its exit status, telling the end of its standard error
    when it differs."""
    result = subprocess.run([tool] + list(args), capture_output=True, input=stdin, text=text, timeout=timeout)
    if expect is not None:
        stderr = result.stderr if text else result.stderr.decode("latin-1")
        check(result.returncode == expect, "%s %s: exit %d, expected %d\n%s" %
              (os.path.basename(tool), " ".join(args), result.returncode, expect, stderr[-2000:]))
    return result


def checks_status():
    """Prints "1 passed, 0 failed" (or "0 passed, 1 failed": the test is one
    case); the exit status."""
    print("%d passed, %d failed" % (0 if FAILURES else 1, 1 if FAILURES else 0))
    return 1 if FAILURES else 0

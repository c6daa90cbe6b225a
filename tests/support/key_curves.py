"""The tests' own evaluation of rotation tracks, written from the loader's
contract for them (include/meshpeek/animation.h's comments): each key's turn
composed into absolute orientations, TCB control points on the logarithms,
ease, and squad between keys. It shares no code with the loader; it knows
no loop or repeat flag (the tests' tracks have neither).

    curve = RotationCurve([RotationKey(0, 0.0, (0, 0, 1)), RotationKey(20, 1.2, (1, 1, 0), ease_from=0.4)])
    w, x, y, z = curve.at(10.0)   # file axes
"""
import math


class RotationKey:
    def __init__(self, frame, angle, axis, tension=0.0, continuity=0.0, bias=0.0, ease_to=0.0, ease_from=0.0):
        self.frame, self.angle, self.axis = frame, angle, axis
        self.tension, self.continuity, self.bias = tension, continuity, bias
        self.ease_to, self.ease_from = ease_to, ease_from


def q_mul(a, b):
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw)


def q_norm(q):
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def q_dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def q_conj(q):
    return (q[0], -q[1], -q[2], -q[3])


def q_log(q):
    """The vector axis * (angle / 2) of a unit quaternion."""
    s = math.sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3])
    if s == 0.0:
        return (0.0, 0.0, 0.0)
    half = math.atan2(s, q[0])
    return (q[1] / s * half, q[2] / s * half, q[3] / s * half)


def q_exp(v):
    a = math.sqrt(sum(c * c for c in v))
    if a == 0.0:
        return (1.0, 0.0, 0.0, 0.0)
    s = math.sin(a) / a
    return (math.cos(a), v[0] * s, v[1] * s, v[2] * s)


def slerp_signed(a, b, u):
    """Spherical blend along the arc from a to b as they are signed."""
    cosine = max(-1.0, min(1.0, q_dot(a, b)))
    if cosine > 1 - 1e-12 or cosine < -1 + 1e-12:
        wa, wb = 1 - u, u
    else:
        angle = math.acos(cosine)
        wa, wb = math.sin((1 - u) * angle) / math.sin(angle), math.sin(u * angle) / math.sin(angle)
    return q_norm(tuple(wa * x + wb * y for x, y in zip(a, b)))


def ease(u, ease_from, ease_to):
    f, t = min(max(ease_from, 0.0), 1.0), min(max(ease_to, 0.0), 1.0)
    if f == 0 and t == 0:
        return u
    if f + t > 1:
        f, t = f / (f + t), t / (f + t)
    k = 1 / (2 - f - t)
    if f > 0 and u < f:
        return k * u * u / f
    if t > 0 and u >= 1 - t:
        return 1 - k * (1 - u) * (1 - u) / t
    return k * (2 * u - f)


def scaled(v, s):
    return tuple(c * s for c in v)


def added(*vs):
    return tuple(sum(c) for c in zip(*vs))


class RotationCurve:
    """Keys in order with strictly increasing frames."""

    def __init__(self, keys):
        self.keys = keys
        self.q = []
        so_far = None
        for key in keys:
            n = math.sqrt(sum(c * c for c in key.axis))
            half = -key.angle / 2  # the stored angle is negated
            turn = (math.cos(half),) + tuple(c / n * math.sin(half) for c in key.axis)
            so_far = turn if so_far is None else q_norm(q_mul(turn, so_far))
            q = so_far
            if self.q and q_dot(self.q[-1], q) < 0:
                q = tuple(-c for c in q)
            self.q.append(q)
        self.out, self.inn = list(self.q), list(self.q)
        n = len(keys)
        for k in range(n if n >= 2 else 0):
            key, q = keys[k], self.q[k]
            w_in = w_out = None
            if k > 0:
                prev = self.q[k - 1] if q_dot(self.q[k - 1], q) >= 0 else tuple(-c for c in self.q[k - 1])
                w_in = q_log(q_mul(q_conj(prev), q))
            if k + 1 < n:
                nxt = self.q[k + 1] if q_dot(self.q[k + 1], q) >= 0 else tuple(-c for c in self.q[k + 1])
                w_out = q_log(q_mul(q_conj(q), nxt))
            w_in, w_out = w_in or w_out, w_out or w_in
            s_in = s_out = 1.0
            if 0 < k < n - 1:
                span = keys[k + 1].frame - keys[k - 1].frame
                s_in = 2 * (key.frame - keys[k - 1].frame) / span
                s_out = 2 * (keys[k + 1].frame - key.frame) / span
                c = abs(key.continuity)
                s_in, s_out = s_in + c * (1 - s_in), s_out + c * (1 - s_out)
            t, c, b = key.tension, key.continuity, key.bias
            tau = 0.5 * (1 - t)
            out = added(scaled(w_in, s_out * tau * (1 + c) * (1 + b)), scaled(w_out, s_out * tau * (1 - c) * (1 - b) - 1))
            inn = added(scaled(w_in, 1 - s_in * tau * (1 - c) * (1 + b)), scaled(w_out, -s_in * tau * (1 + c) * (1 - b)))
            self.out[k] = q_norm(q_mul(q, q_exp(scaled(out, 0.5))))
            self.inn[k] = q_norm(q_mul(q, q_exp(scaled(inn, 0.5))))

    def at(self, frame):
        """The orientation (w, x, y, z) at `frame`, held before the first key and after the last."""
        keys = self.keys
        if frame <= keys[0].frame:
            return self.q[0]
        if frame >= keys[-1].frame:
            return self.q[-1]
        k = max(i for i in range(len(keys)) if keys[i].frame <= frame)
        u = (frame - keys[k].frame) / (keys[k + 1].frame - keys[k].frame)
        u = ease(u, keys[k].ease_from, keys[k + 1].ease_to)
        along = slerp_signed(self.q[k], self.q[k + 1], u)
        controls = slerp_signed(self.out[k], self.inn[k + 1], u)
        return slerp_signed(along, controls, 2 * u * (1 - u))


def turn_degrees(a, b):
    """The angle between the turns of two quaternions (either sign, any length)."""
    a, b = q_norm(a), q_norm(b)
    return math.degrees(2 * math.acos(min(1.0, abs(q_dot(a, b)))))

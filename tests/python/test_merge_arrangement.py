"""Merging random coplanar segments gives exactly the faces of their planar
arrangement, however the segments arrive: one merge per segment, one merge of
all, or all in another order and direction. The arrangement is computed here
in exact rational arithmetic, independently of the kernel."""
import math
import random
import unittest
from fractions import Fraction

from test_merge import Drawing, MergeCase

SEPARATION = 0.02  # distinct points of a case lie at least this far apart (the kernel's tolerance is 0.001)


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def intersection(s, t):
    """The points that segments s and t share (none, one, or None for a collinear overlap)."""
    (p, q), (r, u) = s, t
    d = (q[0] - p[0]) * (u[1] - r[1]) - (q[1] - p[1]) * (u[0] - r[0])
    if d == 0:
        if cross(p, q, r) != 0:
            return []
        # Collinear: sharing only an end is fine, more is an overlap.
        key = (lambda x: x[0]) if p[0] != q[0] else (lambda x: x[1])
        lo1, hi1 = sorted((key(p), key(q)))
        lo2, hi2 = sorted((key(r), key(u)))
        if hi1 < lo2 or hi2 < lo1:
            return []
        if hi1 == lo2 or hi2 == lo1:
            return [x for x in (p, q) if x in (r, u)]
        return None
    a = Fraction((r[0] - p[0]) * (u[1] - r[1]) - (r[1] - p[1]) * (u[0] - r[0]), d)
    b = Fraction((r[0] - p[0]) * (q[1] - p[1]) - (r[1] - p[1]) * (q[0] - p[0]), d)
    if 0 <= a <= 1 and 0 <= b <= 1:
        return [(p[0] + a * (q[0] - p[0]), p[1] + a * (q[1] - p[1]))]
    return []


def distance_to_segment(x, s):
    (p, q) = s
    px, py, qx, qy, xx, xy = map(float, (p[0], p[1], q[0], q[1], x[0], x[1]))
    dx, dy = qx - px, qy - py
    t = max(0.0, min(1.0, ((xx - px) * dx + (xy - py) * dy) / (dx * dx + dy * dy)))
    return math.hypot(xx - px - t * dx, xy - py - t * dy)


def on_segment(x, s):
    (p, q) = s
    return cross(p, q, x) == 0 and min(p[0], q[0]) <= x[0] <= max(p[0], q[0]) \
        and min(p[1], q[1]) <= x[1] <= max(p[1], q[1])


def area(cycle):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(cycle, cycle[1:] + cycle[:1])) / 2


def inside(x, cycle):
    """x strictly inside the closed polygon cycle (x not on it)."""
    n, crossings = len(cycle), 0
    for i in range(n):
        a, b = cycle[i], cycle[(i + 1) % n]
        if (a[1] > x[1]) != (b[1] > x[1]):
            at = a[0] + (x[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            if at > x[0]:
                crossings += 1
    return crossings % 2 == 1


def arrangement(segments):
    """Vertices, edges and bounded faces of the segments' arrangement, or None
    when the case is too close to the tolerance to have one exact answer.
    A face is (area less its holes, edges of its outer loop, number of holes)."""
    points = set()
    for s in segments:
        points.update(s)
    for i, s in enumerate(segments):
        for t in segments[:i]:
            shared = intersection(s, t)
            if shared is None:
                return None
            points.update(shared)
    points = sorted(points)
    for i, a in enumerate(points):
        for b in points[:i]:
            if math.hypot(float(a[0] - b[0]), float(a[1] - b[1])) < SEPARATION:
                return None
    edges = set()
    for s in segments:
        on = [x for x in points if on_segment(x, s)]
        for x in points:
            if x not in on and distance_to_segment(x, s) < SEPARATION:
                return None
        on.sort(key=lambda x: (x[0] - s[0][0]) ** 2 + (x[1] - s[0][1]) ** 2)
        edges.update(tuple(sorted(pair)) for pair in zip(on, on[1:]))

    # Half-edges with the face on their left; at a vertex the next one is the
    # first edge clockwise from the way back.
    around = {}
    for a, b in edges:
        around.setdefault(a, []).append(b)
        around.setdefault(b, []).append(a)
    for v, ns in around.items():
        ns.sort(key=lambda w: math.atan2(float(w[1] - v[1]), float(w[0] - v[0])))
    successor = {}
    for v, ns in around.items():
        for k, w in enumerate(ns):
            # Arriving at v from w, leave along the neighbour just clockwise of w.
            successor[(w, v)] = (v, ns[k - 1])
    cycles, seen = [], set()
    for h in successor:
        if h in seen:
            continue
        cycle = []
        while h not in seen:
            seen.add(h)
            cycle.append(h)
            h = successor[h]
        cycles.append(cycle)

    def loops_of(cycle):
        """The cycle less the edges it runs both ways (dangling chains and
        bridges), as closed point sequences."""
        kept = [h for h in cycle if (h[1], h[0]) not in cycle]
        nxt = {h[0]: h for h in kept}
        out, used = [], set()
        for h in kept:
            if h in used:
                continue
            loop = []
            while h not in used:
                used.add(h)
                loop.append(h[0])
                h = nxt[h[1]]
            out.append(loop)
        return out

    # Components: their outer boundary is the cycle of least signed area.
    component = {}
    for v in around:
        if v in component:
            continue
        stack, component[v] = [v], v
        while stack:
            for w in around[stack.pop()]:
                if w not in component:
                    component[w] = v
                    stack.append(w)
    faces = []
    for cycle in cycles:
        loops = loops_of(cycle)
        outer = [lp for lp in loops if area(lp) > 0]
        if not outer:
            continue
        (outer,) = outer
        holes = [lp for lp in loops if area(lp) < 0]
        faces.append({"outer": outer, "holes": holes, "comp": component[cycle[0][0]]})
    # Other components sitting in a face: the innermost face holding them.
    for root in set(component.values()):
        members = [v for v in around if component[v] == root]
        outside = min((lp for c in cycles if component[c[0][0]] == root for lp in loops_of(c) if area(lp) < 0),
                      key=area, default=None)
        holders = [f for f in faces if f["comp"] != root and inside(members[0], f["outer"])]
        if holders and outside:
            min(holders, key=lambda f: area(f["outer"]))["holes"].append(outside)
    result = sorted((float(area(f["outer"]) + sum(area(h) for h in f["holes"])), len(f["outer"]), len(f["holes"]))
                    for f in faces)
    return len(points), len(edges), result


def kernel_faces(drawing):
    def points(loop):
        return [(u.GetStartVertex().Pos().x, u.GetStartVertex().Pos().y) for u in loop.EnumEdgeUse()]

    def signed(ps):
        return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ps, ps[1:] + ps[:1])) / 2

    out = []
    for f in drawing.faces():
        loops = [points(lp) for lp in f.EnumLoops()]
        # Face normals may point either way: areas are taken about +z, outer positive.
        sign = 1 if signed(loops[0]) > 0 else -1
        out.append((sign * sum(signed(lp) for lp in loops), len(loops[0]), len(loops) - 1))
    return sorted(out)


def kernel_counts(drawing):
    edges = [e for e in drawing.top.EnumEntities() if e.GetClassName() == "CEdge"]
    vertices = {v.GetID() for e in edges for v in (e.GetStartVertex(), e.GetEndVertex())}
    return len(vertices), len(edges)


def random_case(rng):
    while True:
        n = rng.randint(4, 12)
        segments = []
        for _ in range(n):
            p = (rng.randint(0, 8), rng.randint(0, 8))
            q = (rng.randint(0, 8), rng.randint(0, 8))
            if p != q:
                segments.append((p, q))
        expected = arrangement(segments)
        if expected is not None:
            return segments, expected


class ArrangementTest(MergeCase):
    def assertArrangement(self, drawing, expected):
        count_v, count_e, faces = expected
        self.assertEqual(kernel_counts(drawing), (count_v, count_e))
        # Each expected face matches one kernel face with its edge and hole
        # counts and its area (the kernel's in floating point).
        unmatched = kernel_faces(drawing)
        missing = []
        for a, c, h in faces:
            match = next((k for k in unmatched if k[1:] == (c, h) and abs(k[0] - a) < 1e-6), None)
            if match is None:
                missing.append((a, c, h))
            else:
                unmatched.remove(match)
        self.assertEqual((missing, unmatched), ([], []), "faces missing, and faces not expected")
        self.assertSound(drawing)

    def test_random_segments_give_their_arrangement_however_they_arrive(self):
        rng = random.Random(20261214)
        faces_seen = 0
        for case in range(int(__import__("os").environ.get("ARR_CASES", "120"))):
            segments, expected = random_case(rng)
            faces_seen += len(expected[2])
            shuffled = [s if rng.random() < 0.5 else (s[1], s[0]) for s in segments]
            rng.shuffle(shuffled)
            for how in ("one at a time", "all at once", "shuffled"):
                with self.subTest(case=case, how=how, segments=segments):
                    d = self.drawing()
                    if how == "one at a time":
                        for p, q in segments:
                            d.merge([d.line(p, q)])
                    else:
                        # Drawn, then merged at once. AddLine splits the edges
                        # a new end lies on, and the pieces it splits off are
                        # new geometry too: the merge takes every edge drawn.
                        for p, q in segments if how == "all at once" else shuffled:
                            d.line(p, q)
                        drawn = [e for e in d.top.EnumEntities() if e.GetClassName() == "CEdge"]
                        if how == "shuffled":
                            rng.shuffle(drawn)
                        d.merge(drawn)
                    self.assertArrangement(d, expected)
        self.assertGreater(faces_seen, 150)

    def test_reference_on_known_figures(self):
        # A square with a crossing diagonal pair, a dangling spur and a square hole.
        square = [((0, 0), (6, 0)), ((6, 0), (6, 6)), ((6, 6), (0, 6)), ((0, 6), (0, 0))]
        spur = [((0, 0), (1, 1))]
        hole = [((2, 2), (4, 2)), ((4, 2), (4, 4)), ((4, 4), (2, 4)), ((2, 4), (2, 2))]
        cross_ = [((0, 0), (6, 6)), ((6, 0), (0, 6))]
        self.assertEqual(arrangement(square + spur)[2], [(36.0, 4, 0)])
        self.assertEqual(arrangement(square + hole)[2], [(4.0, 4, 0), (32.0, 4, 1)])
        self.assertEqual(arrangement(square + cross_)[2], [(9.0, 3, 0)] * 4)


if __name__ == "__main__":
    unittest.main()

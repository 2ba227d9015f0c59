"""Reads entities as plain positions, so that tests compare topology
independently of identifiers and list order."""


def point(p):
    """A 2D or 3D point as a tuple of three floats."""
    return tuple(float(c) for c in p) + (0.0,) * (3 - len(p))


def position(vertex):
    return tuple(round(c, 6) + 0.0 for c in vertex.Pos().ToTuple())


def gone(entity):
    """Deleted: a dead wrapper when nothing records, a negative identifier when the history keeps it."""
    try:
        return entity.HasDeleted()
    except ReferenceError:
        return True


def loop_points(loop):
    return [position(u.GetStartVertex()) for u in loop.EnumEdgeUse()]


def canonical(points):
    """The cycle of points rotated to start at its least point."""
    i = points.index(min(points)) if points else 0
    return tuple(points[i:] + points[:i])


def describe(component):
    """Faces (outer loop, sorted holes) and edges by position, independent of list order."""
    faces, edges = [], []
    for e in component.EnumEntities():
        if e.GetClassName() == "CFace":
            outer, *holes = [canonical(loop_points(loop)) for loop in e.EnumLoops()]
            faces.append((outer, tuple(sorted(holes))))
        elif e.GetClassName() == "CEdge":
            edges.append(tuple(sorted((position(e.GetStartVertex()), position(e.GetEndVertex())))))
    return sorted(faces), sorted(edges)

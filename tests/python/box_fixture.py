"""A box of six faces built through an entity factory, for tests."""
from core import CVector3D

# Corner k of the unit cube sits at (k & 1, k >> 1 & 1, k >> 2 & 1); each side
# lists its corners counter-clockwise seen from outside.
SIDES = ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5))


def add_box(factory, origin=(0.0, 0.0, 0.0), size=(1.0, 1.0, 1.0), material=None, painted=None):
    """Six faces sharing eight vertices and twelve edges, from origin with the
    given size; material goes on the sides whose numbers are in painted (every
    side when painted is None). Returns (vertices, edges, faces)."""
    corners = [factory.NewVertex(CVector3D(*(o + s * (k >> axis & 1) for axis, (o, s) in enumerate(zip(origin, size)))))
               for k in range(8)]
    edges, faces = {}, []
    for side, ring in enumerate(SIDES):
        loop = factory.NewLoop()
        for start, end in zip(ring, ring[1:] + ring[:1]):
            key = (min(start, end), max(start, end))
            if key not in edges:
                edges[key] = factory.NewEdge(corners[key[0]], corners[key[1]], False)
            loop.AddEdgeUseToTail(factory.NewEdgeUse(edges[key], start > end))
        face = factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        if material is not None and (painted is None or side in painted):
            face.SetMaterial(material)
        faces.append(face)
    return corners, list(edges.values()), faces

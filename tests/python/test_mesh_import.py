"""Real meshes imported the way a host's importer does it: every triangle a
face with one loop, vertices and edges shared, everything made by the entity
factory in one operation, listed by BatchAdd and committed. The check at
commit removes the edges shorter than the kernel's tolerance and the faces
that use them, and nothing else; saving and loading, undo and redo give the
same counts back.

The meshes are OFF files in the sample data that the Debian package
libcgal-demo installs; without it the tests are skipped."""
import os
import tarfile
import tempfile
import unittest

import core
import model_archive
from core import CVector3D

ARCHIVE = "/usr/share/doc/libcgal-dev/data.tar.gz"
TOLERANCE = 0.001

# file, faces, edges shorter than the tolerance, faces using one of them
MESHES = (
    ("anchor.off", 1050, 1, 2),
    ("handle.off", 2326, 5, 10),
    ("femur.off", 7798, 31, 49),
)


def read_off(data):
    """(points, polygons) of an OFF file's text."""
    tokens = []
    for line in data.decode("ascii").splitlines():
        tokens.extend(line.split("#", 1)[0].split())
    if tokens[0] != "OFF":
        raise ValueError("not an OFF file")
    point_count, polygon_count = int(tokens[1]), int(tokens[2])
    at = 4
    points = []
    for _ in range(point_count):
        points.append(tuple(float(t) for t in tokens[at:at + 3]))
        at += 3
    polygons = []
    for _ in range(polygon_count):
        size = int(tokens[at])
        polygons.append([int(t) for t in tokens[at + 1:at + 1 + size]])
        at += 1 + size
    return points, polygons


def read_meshes(names):
    """The named meshes from the archive, by name, in one pass over it."""
    wanted = {"data/meshes/" + name: name for name in names}
    meshes = {}
    with tarfile.open(ARCHIVE) as archive:
        for member in archive:
            if member.name in wanted:
                meshes[wanted[member.name]] = read_off(archive.extractfile(member).read())
                if len(meshes) == len(wanted):
                    break
    return meshes


def sides(polygon):
    return [(a, b) for a, b in zip(polygon, polygon[1:] + polygon[:1])]


def short_sides(points, polygons):
    """The sides (lower point index first) shorter than the tolerance."""
    found = set()
    for polygon in polygons:
        for a, b in sides(polygon):
            if sum((p - q) ** 2 for p, q in zip(points[a], points[b])) < TOLERANCE ** 2:
                found.add((min(a, b), max(a, b)))
    return found


def import_mesh(model, points, polygons):
    """Builds the mesh in the model as one committed operation; returns the faces, by polygon."""
    undo = model.UndoManager()
    undo.StartOperation("import")
    factory = core.CEntityFactory(model)
    vertices = [factory.NewVertex(CVector3D(*p)) for p in points]
    edges = {}
    faces = []
    for polygon in polygons:
        loop = factory.NewLoop()
        for a, b in sides(polygon):
            key = (min(a, b), max(a, b))
            edge = edges.get(key)
            if edge is None:
                edge = edges[key] = factory.NewEdge(vertices[a], vertices[b], False)
            loop.AddEdgeUseToTail(factory.NewEdgeUse(edge, edge.GetStartVertex() is not vertices[a]))
        face = factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        faces.append(face)
    model.GetTopComponent().BatchAdd(factory)
    undo.CommitOperation()
    return faces


def listed(model, cls):
    top = model.GetTopComponent()
    return [e for e in (top.getEntity(i) for i in range(top.getNumEntities())) if type(e) is cls]


def counts(model):
    return len(listed(model, core.CFace)), len(listed(model, core.CEdge))


@unittest.skipUnless(os.path.exists(ARCHIVE), "the sample meshes of libcgal-demo are not installed")
class MeshImportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.meshes = read_meshes([name for name, *_ in MESHES])

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_commit_removes_only_the_faces_on_short_edges(self):
        for name, face_count, short_count, touching_count in MESHES:
            with self.subTest(mesh=name):
                points, polygons = self.meshes[name]
                self.assertEqual(len(polygons), face_count)
                short = short_sides(points, polygons)
                touching = {i for i, polygon in enumerate(polygons)
                            if any((min(a, b), max(a, b)) in short for a, b in sides(polygon))}
                self.assertEqual((len(short), len(touching)), (short_count, touching_count))
                edge_count = len({(min(a, b), max(a, b)) for polygon in polygons for a, b in sides(polygon)})

                model = core.CModel()
                model.Activate()
                model.EnableUndo()
                faces = import_mesh(model, points, polygons)
                kept = counts(model)
                self.assertEqual(kept, (face_count - touching_count, edge_count - short_count))
                self.assertEqual({f.GetID() for f in listed(model, core.CFace)},
                                 {f.GetID() for i, f in enumerate(faces) if i not in touching})
                # One line for each short edge, one for each face it breaks, one for each removal.
                report = model.GetLastError().GetErrorMessage().splitlines()
                self.assertEqual(len(report), 2 * (short_count + touching_count))
                self.assertEqual(len([line for line in report if line.startswith("将删除 Entity")]),
                                 short_count + touching_count)

                # A later commit removes nothing more; it may name the short edges again.
                model.UndoManager().StartOperation("next")
                model.UndoManager().CommitOperation()
                self.assertEqual(counts(model), kept)
                self.assertLessEqual(len(model.GetLastError().GetErrorMessage().splitlines()), short_count)

                path = os.path.join(self.dir.name, name + ".kmod")
                self.assertIs(model_archive.save_kelvo_model(model, path), True)
                loaded = core.CModel()
                model_archive.load_kelvo_model(loaded, path)
                self.assertEqual(counts(loaded), kept)

                model.UndoManager().Undo()  # "next"
                model.UndoManager().Undo()  # the import
                self.assertEqual(counts(model), (0, 0))
                model.UndoManager().Redo()
                self.assertEqual(counts(model), kept)
                model.UndoManager().StartOperation("after redo")
                model.UndoManager().CommitOperation()
                self.assertEqual(counts(model), kept)


if __name__ == "__main__":
    unittest.main()

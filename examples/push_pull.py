"""Draws a rectangle, pushes it up into a box, undoes and redoes the drag,
and prints the faces it made.

face_extruder takes the kernel's classes from the host's module "core", or
from brepcore when there is none (as in a plain installation)."""
import brepcore
import face_extruder
from brepcore import CVector3D

model = brepcore.CModel()
model.Activate()
model.EnableUndo()
undo = model.UndoManager()
top = model.GetTopComponent()

# The rectangle: four edges and a face, in one operation.
undo.StartOperation("rectangle")
factory = brepcore.CEntityFactory(model)
corners = [factory.NewVertex(CVector3D(x, y, 0)) for x, y in ((0, 0), (3, 0), (3, 2), (0, 2))]
loop = factory.NewLoop()
for k in range(4):
    loop.AddEdgeUseToTail(factory.NewEdgeUse(factory.NewEdge(corners[k], corners[(k + 1) % 4], False), False))
rectangle = factory.NewFace()
rectangle.AddLoop(loop)
rectangle.UpdatePlane()
top.BatchAdd(factory)
undo.CommitOperation()


def show(title):
    faces = [e for e in top.EnumEntities() if type(e) is brepcore.CFace]
    print("%s: %d faces" % (title, len(faces)))
    for f in faces:
        n = f.GetPlane().GetNormal()
        heights = sorted({round(v.p.z, 3) for v in f.EnumVertices()})
        print("  normal (%2.0f, %2.0f, %2.0f), heights %s" % (n.x + 0, n.y + 0, n.z + 0, heights))


show("drawn")

# The drag: grab the rectangle, move the mouse three times, let go.
undo.StartOperation("push/pull")
drag = face_extruder.FaceExtruder()
drag.begin(rectangle, model)
for step in (0.5, 0.75, 0.25):
    drag.push(CVector3D(0, 0, step))
drag.finish()
undo.CommitOperation()
show("pushed up 1.5")
print("valid:", not model.HasError())

undo.Undo()
show("after undo")
undo.Redo()
show("after redo")

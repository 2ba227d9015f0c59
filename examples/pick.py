"""Picks an edge, a face and a rectangle in a small model through a camera
written in Python, then moves a drawing cursor over it and prints where the
point snaps."""
import brepcore
from brepcore import CInputPointFinder, CPickHelper, CStraightLine, CVector3D, IView

PIXELS_PER_UNIT = 100
WIDTH, HEIGHT = 800, 600


class TopView(IView):
    """A camera looking straight down at the plane z = 0, the model origin in
    the middle of the window; window y grows downwards."""

    def __init__(self, component):
        IView.__init__(self)
        self.component = component

    def ComputeCameraRay(self, x, y):
        at = CVector3D((x - WIDTH / 2) / PIXELS_PER_UNIT, (HEIGHT / 2 - y) / PIXELS_PER_UNIT, 100)
        return CStraightLine(at, CVector3D(0, 0, -1))

    def ComputeHightAtRayDepth(self, depth):
        return HEIGHT / PIXELS_PER_UNIT  # a parallel projection shows the same height at every depth

    def GetViewWidth(self):
        return WIDTH

    def GetViewHeight(self):
        return HEIGHT

    def GetCameraForward(self):
        return CVector3D(0, 0, -1)

    def GetCameraUp(self):
        return CVector3D(0, 1, 0)

    def GetActivateComponent(self):
        return self.component


def window(x, y):
    """The window pixel over model point (x, y)."""
    return int(round(WIDTH / 2 + x * PIXELS_PER_UNIT)), int(round(HEIGHT / 2 - y * PIXELS_PER_UNIT))


def name(entity):
    if entity is None:
        return "nothing"
    if isinstance(entity, brepcore.CEdge):
        a, b = entity.GetStartVertex().Pos(), entity.GetEndVertex().Pos()
        return "edge (%g, %g) - (%g, %g)" % (a.x, a.y, b.x, b.y)
    if isinstance(entity, brepcore.CVertex):
        return "vertex (%g, %g, %g)" % entity.Pos().ToTuple()
    return type(entity).__name__


# A 3 x 2 rectangle with its corner at (1, 1), and a guide line across it.
model = brepcore.CModel()
top = model.GetTopComponent()
factory = brepcore.CEntityFactory(model)
corners = [factory.NewVertex(CVector3D(x, y, 0)) for x, y in ((1, 1), (4, 1), (4, 3), (1, 3))]
loop = factory.NewLoop()
for k in range(4):
    loop.AddEdgeUseToTail(factory.NewEdgeUse(factory.NewEdge(corners[k], corners[(k + 1) % 4], False), False))
rectangle = factory.NewFace()
rectangle.AddLoop(loop)
rectangle.UpdatePlane()
top.BatchAdd(factory)
guide = factory.NewGuideLine()
guide.orig, guide.dir = CVector3D(0, 2, 0), CVector3D(1, 0, 0)
top.AddEntity(guide)

view = TopView(top)
helper = CPickHelper(view)

# A click on the bottom edge finds the edge first, and the face under it.
px, py = window(2.5, 1.02)
helper.SinglePick(px, py, 9, None)
print("click at (2.5, 1.02): best pick %s, then %s" % (name(helper.BestPick().e),
                                                       ", ".join(name(i.e) for i in helper.GetPicked()[1:])))
# Inside the rectangle, away from its edges: the face alone.
px, py = window(3, 2.5)
helper.SinglePick(px, py, 9, None)
print("click at (3, 2.5): %s at depth %g" % (name(helper.BestPick().e), helper.BestPick().znear))

# A window selection takes what lies wholly inside; a crossing one what it touches.
for mode, label in ((2, "window"), (1, "crossing")):
    x0, y0 = window(0.5, 0.5)
    x1, y1 = window(2.5, 3.5)
    count = helper.MultiSelect((x0 + x1) // 2, (y0 + y1) // 2, x1 - x0, y0 - y1, mode)
    print("%s selection from (0.5, 0.5) to (2.5, 3.5): %d: %s" % (
        label, count, ", ".join(name(e) for e in helper.GetSelected())))

# The drawing cursor moving over the model. The finder keeps the lines of the
# edges it passed over until Reset (a tool resets it at each of its steps):
# each position here starts afresh.
finder = CInputPointFinder(view)
kinds = {1: "on an axis", 2: "end point", 3: "intersection", 4: "on a guide line", 5: "midpoint",
         6: "on an edge", 7: "on a face", 11: "on the ground plane"}
for x, y in ((1.01, 0.99), (2.51, 1.01), (3.3, 1.02), (3.2, 2.7), (2.2, 2.01), (6, -0.01), (6, -2)):
    finder.Reset()
    px, py = window(x, y)
    finder.Inference(px, py, None, None)
    p = finder.Position()
    print("cursor at (%g, %g): %s, snapped to (%g, %g, %g) [%s]" % (
        x, y, kinds.get(finder.snap_type, finder.snap_type), p.x, p.y, p.z, name(finder.snap_to)))


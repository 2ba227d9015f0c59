#pragma once

class CComponent;
class CDrawingElement;

// Erases a drawing element through the undo manager. A face or any other
// element leaves `component` (and any other component that lists it) and is
// deleted. An edge repairs the topology around it first: a coplanar
// neighbour merges with the face across it, the faces it bounds go, the
// vertices it leaves alone go and a vertex left between two collinear edges
// joins them; it leaves its own parent component (`component` is not used).
// An element already deleted only leaves the lists.
void EraseElement(CDrawingElement* element, CComponent* component);

# Valid mode. CFace.RemoveLoop with a loop the face does not hold (here a face
# with no loops) deletes the loop anyway; the open operation still names it.
# ASan: heap-use-after-free in CUndoOperation::ReleaseReferences
# (model/undo_manager.cpp:70) from ~CUndoOperation at exit; freed in
# CLoop::DeleteByUndoManager (entities/loop.cpp:223). Other faces of the same
# fault: Undo or StartOperation afterwards (ReleaseReferences from
# DiscardHistory, IndexedListBase::OwnerHolding from CComponent::ListerOf), and
# enumerators over the loop's edge or vertex (CEnumEdgeUseEdge::Next,
# EntityCaster<CEntity>::cast from binding/enumerators.cpp:34).
# Runs to the end in the normal build: only the sanitizer build reports it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
f4 = CEntityFactory(m1)
u2.StartOperation("op5")
lp11 = f4.NewLoop()
fc20 = f4.NewFace()
fc20.RemoveLoop(lp11)

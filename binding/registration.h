#pragma once

#include <pybind11/pybind11.h>

#include "binding/casters.h"

namespace py = pybind11;

// Registration of each group of classes, one translation unit each, in the
// order the module registers them.
void RegisterVectors(py::module_& m);         // CVector2D, CVector3D, CPlane
void RegisterTransforms(py::module_& m);      // CBoundingBox, CMatrix33, CMatrix, CStraightLine
void RegisterEntityBase(py::module_& m);      // CEntity, CDrawingElement
void RegisterVerticesEdges(py::module_& m);   // CVertex, CEdge
void RegisterUsesLoopsFaces(py::module_& m);  // CEdgeUse, CLoop, CFace, CFaceTextureCoords
void RegisterCurves(py::module_& m);          // CCurve, CArcCurve, CGuideLine
void RegisterMaterials(py::module_& m);       // CMaterial, CTexture, CDib
void RegisterComponents(py::module_& m);      // CComponent, CComponentDefinition, CComponentInstance, CEntityFactory
void RegisterCircles(py::module_& m);         // CCircle3d, CArc3d
void RegisterFilterVolume(py::module_& m);    // CGeomFilterVolume
void RegisterRenderCaches(py::module_& m);    // CBaseMaterial, the groups, CModelCache, CVBOCache, InstanceInfo, CFilteredInstance
void RegisterEnumerators(py::module_& m);     // EntityIterator and the CEnum... classes
void RegisterListeners(py::module_& m);       // IChangeListener
void RegisterInteractionInterfaces(py::module_& m);  // IView, IEntityFilter, IBaseTool
void RegisterModel(py::module_& m);           // CModel, CModelData
void RegisterValidity(py::module_& m);        // ValidityMessage, CEntity.CheckValidity
void RegisterUndo(py::module_& m);            // CInstancePath, CUndoManager
void RegisterPicking(py::module_& m);         // CPickHelper, PickedItem, CInputPointFinder
void RegisterMerge(py::module_& m);           // CMergeController, CMergeEventManager, the events, CComponent.CheckModel
void RegisterSurgery(py::module_& m);         // the topology operators and Erase on CEdge, CLoop, CFace, CVertex, CComponent
void RegisterMeshes(py::module_& m);         // TriangleMesh, UVHelper, CFace.ComputeMesh
void RegisterDrawing(py::module_& m);        // CSimpleDraw
void RegisterGLStartup(py::module_& m);      // init_opengl
void RegisterReprs(py::module_& m);          // __repr__ of entities, CModel and TriangleMesh
void RegisterNoneSelfGuard(py::module_& m);  // last: a None self fails every method of every class

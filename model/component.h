#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "entities/entity.h"
#include "entities/vertex.h"
#include "geometry/matrix.h"
#include "model/entity_list.h"

class CComponentInstance;
class ComponentSpatialIndex;
class CEntityFactory;
class CMaterial;
class CModel;
class CVertex;
class EntityIterator;
class IUndoManager;

using CEntityList = std::vector<CEntity*>;
using NamedSets = std::map<std::wstring, CEntityList>;

// The container of one space's geometry: edges, faces, guide lines and
// instances, the vertices their edges reach, named sets and a cached box.
// It references its contents without owning them.
class CComponent : public CDrawingElement {
 public:
  CComponent();
  ~CComponent() override;

  int Type() const override { return kTypeComponent; }
  bool IsDerived(int type) const override { return type == kTypeComponent || type == kTypeEntity; }
  CBoundingBox GetBoundingBox() const override;

  int getNumEntities() const { return static_cast<int>(entities_.size()); }
  CEntity* getEntity(int i) const { return entities_[i]; }
  int getNumChildren() const { return static_cast<int>(children_.size()); }
  CComponentInstance* getChild(int i) const { return children_[i]; }
  CEntity* getEntityById(int id) const;
  int getNumVertices() const { return static_cast<int>(vertices_.size()); }
  bool HasVertex(const CVertex* v) const { return vertices_.contains(v); }
  std::vector<CVertex*> Vertices() const { return vertices_.to_vector(); }

  void AddEntity(CEntity* e);
  void RemoveEntity(CEntity* e);
  void BatchAdd(const CEntityFactory& factory);
  void Load(const CEntityList& entities, const NamedSets& namedSets);

  void ComputeBoundingBox() const;

  std::vector<std::wstring> NamedSetGetAllNames() const;
  void AddNamedSet(const std::wstring& name, const CEntityList& entities) { namedSets_[name] = entities; }
  CEntityList GetNamedSet(const std::wstring& name) { return namedSets_[name]; }

  std::unique_ptr<EntityIterator> EnumEntities() const;
  std::unique_ptr<EntityIterator> EnumChildren() const;

  void SetModel(CModel* m) { model_ = m; }
  CModel* GetModel() const { return model_; }
  // The component whose entity list holds e (found by e's note, else its
  // parent), or null.
  static CComponent* ListerOf(const CEntity* e);
  // Whether the entity list or the vertex list holds e.
  bool Lists(const CEntity* e) const;
  // Whether this component is target or contains it, through listed
  // components and the definitions of listed instances.
  bool Reaches(const CComponent* target) const;

  // While an undo manager replays membership changes, adding and removing
  // edges leaves the vertex lists alone: the replay restores them itself.
  static void SetReplaying(bool on) { replaying_ = on; }
  void AddVertex(CVertex* v, IUndoManager* journal);
  void RemoveVertex(CVertex* v, IUndoManager* journal);

  // FastDeletes every listed entity in order, then empties the lists and
  // named sets (releasing a model or an unadopted definition; nothing recorded).
  void ReleaseContents();
  const IndexedList<CEntity>& Entities() const { return entities_; }
  const IndexedList<CComponentInstance, 1>& Children() const { return children_; }
  // The grid over the boxes of the listed faces and edges (made on first use).
  ComponentSpatialIndex& SpatialIndex();

 private:
  static inline bool replaying_ = false;

  int edgeCount_ = 0;
  int faceCount_ = 0;
  int nestedComponents_ = 0;  // components listed directly as entities
  IndexedList<CEntity> entities_;
  IndexedList<CComponentInstance, 1> children_;
  IndexedList<CVertex, 1> vertices_;
  // Listed entities and vertices by identifier (sign dropped, since deletion
  // negates it); a hit is verified against the entity's current identifier.
  // Built by the first lookup and kept up to date after it; dropped once more
  // entities have come and gone than it holds, so that bulk edits without
  // lookups (building, undo, redo) do not pay for it.
  void IndexId(CEntity* e);
  void UnindexId(CEntity* e);
  bool CountIndexEdit();
  mutable FlatMap<int32_t, CEntity*, -1> idIndex_;
  mutable bool idIndexed_ = false;
  mutable size_t idEdits_ = 0;  // index updates since the last lookup
  NamedSets namedSets_;
  mutable bool boxValid_ = false;
  mutable CBoundingBox box_;
  CModel* model_ = nullptr;
  std::unique_ptr<ComponentSpatialIndex> spatialIndex_;
};

class CComponentDefinition : public CComponent {
 public:
  int Type() const override { return kTypeDefinition; }
  static CComponentDefinition* Load(std::wstring name, std::wstring description, std::wstring filePath,
                                    const CEntityList& entities, const NamedSets& namedSets, bool isGroup);
  const std::wstring& GetName() const { return name; }

  std::wstring name;
  std::wstring description;
  std::wstring file_path;
  bool is_group = false;
};

// A definition placed in another component by a transform, with an optional material.
class CComponentInstance : public CDrawingElement {
 public:
  CComponentInstance() = default;
  static CComponentInstance* Load(bool hidden, std::wstring name, const CMatrix& transform, CMaterial* material,
                                  CComponentDefinition* definition, bool isGroup, bool isImage);

  int Type() const override { return kTypeInstance; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;

  // Records, snaps the argument with TestMatrix, then stores a copy of it.
  void SetTransform(CMatrix& m);
  void SetMaterial(CMaterial* m);
  void SetDefinition(CComponentDefinition* d);
  const CMatrix& GetTransform() const { return transform_; }
  CMaterial* GetMaterial() const { return material_; }
  CComponentDefinition* GetDefinition() const { return definition_; }

  std::wstring name;
  bool is_group = false;
  bool is_image = false;

 private:
  CComponentInstance(SnapshotTag tag, const CComponentInstance& from);

  CMatrix transform_;
  CMaterial* material_ = nullptr;
  CComponentDefinition* definition_ = nullptr;
};

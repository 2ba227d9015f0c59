#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/entity_ref.h"
#include "geometry/matrix.h"
#include "model/component.h"

class CMaterial;
class CUndoManager;
class ValidityMessage;

// A path of instances, outermost first; a pick's path ends with the entity
// hit inside the innermost instance. Members are linked through EntityRef:
// one destroyed since it was pushed reads as null rather than dangling.
class CInstancePath {
 public:
  int Length() const { return static_cast<int>(path_.size()); }
  // The i-th member, or null outside the path or once it is destroyed.
  CEntity* GetEntity(int i) const { return i >= 0 && i < Length() ? path_[i].get() : nullptr; }
  // The i-th member as an instance: null as GetEntity, or when it is no instance.
  CComponentInstance* Get(int i) const;
  void Push(CEntity* e) { path_.emplace_back(e); }
  void Pop() { path_.pop_back(); }
  // Drops every occurrence of e, and every member destroyed already.
  void Remove(const CEntity* e);
  // Maps the innermost component's space to the top component's: the
  // product of the live instances' transforms, outermost first.
  CMatrix ComputeMatrix() const;

 private:
  std::vector<EntityRef> path_;
};

// A model's contents between the file reader and the model.
struct CModelData {
  std::vector<CMaterial*> materials;
  std::vector<CComponentDefinition*> definitions;
  CEntityList entities;
  NamedSets namedSets;
  std::wstring description;
  // Set once a model has taken the contents over: they cannot be taken twice.
  bool taken = false;
};

// The document: top component, materials, definitions, undo manager,
// selection, opened path and the last validity report.
class CModel {
 public:
  CModel();
  // Deactivates the model when it is the active one; releases only the
  // model's own lists (Release deletes the contents).
  ~CModel();
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;

  std::wstring description;

  void Activate();
  void Deactivate();
  void EnableUndo();
  void DisableUndo();
  static CModel* GetActiveModel();
  // Null after Release.
  CUndoManager* UndoManager() const { return undoManager_; }
  // Prints its progress unless `report` is false.
  void Release(bool report = true);
  // Ends a model whose owner drops it: its contents are released silently (a
  // dropped model must not leave its entities naming its freed top
  // component). False when another model's undo history still names the top
  // component: then the model object must stay allocated.
  bool EndForDrop();
  static bool InitSystem();

  CComponent* GetTopComponent() { return &topComponent_; }
  void addMaterial(CMaterial* m) { materials_.push_back(m); }
  int getNumMaterials() const { return static_cast<int>(materials_.size()); }
  CMaterial* getMaterial(int i) const { return materials_[i]; }
  const std::vector<CMaterial*>& GetMaterials() const { return materials_; }
  // Listing a definition is part of the open operation, like adding an
  // entity to a component; RemoveDefinition is its undo.
  void addDefinition(CComponentDefinition* d);
  void RemoveDefinition(CComponentDefinition* d);
  void ListDefinition(CComponentDefinition* d) { definitions_.push_back(d); }
  // Whether some live model other than `except` lists e as its top
  // component, a definition or a material.
  static bool OwnsEntity(const CEntity* e, const CModel* except = nullptr);
  // Whether a material listed by a live model uses e as its texture or bitmap.
  static bool MaterialsUse(const CEntity* e);
  int getNumDefinition() const { return static_cast<int>(definitions_.size()); }
  CComponentDefinition* getDefinition(int i) const { return definitions_[i]; }
  const std::vector<CComponentDefinition*>& GetDefinitionList() const { return definitions_; }
  const std::wstring& GetFilePath() const { return filePath_; }
  void SetFilePath(std::wstring p) { filePath_ = std::move(p); }

  static CModelData Load(std::vector<CMaterial*> materials, std::vector<CComponentDefinition*> definitions,
                         CEntityList entities, NamedSets namedSets, std::wstring description);
  void LoadData(CModelData& data);
  // A new definition holding data's entities; the caller owns it.
  CComponentDefinition* LoadDataAsComponent(CModelData& data, std::wstring name);

  CComponent* GetActiveComponent();
  CComponentInstance* GetActiveComponentInstance() const;
  int GetActivePathLength() const { return activePath_.Length(); }
  const CInstancePath& GetActiveComponentPath() const { return activePath_; }
  void OpenComponent(CComponentInstance* inst);
  void CloseComponent();

  void ClearSelection() { selection_.clear(); }
  void SetSelection(const CEntityList& entities);
  CEntityList GetSelection() const { return {selection_.begin(), selection_.end()}; }
  void AddCurveEdgesToSelection();

  // Checks the top component in repair mode and keeps the report. The report,
  // the results and the repairs are those of checking the whole component,
  // but when the last report was empty only what changed since is looked at
  // (model/check_tracker.h).
  void TestModelValidity();
  // Makes every TestModelValidity check the whole component (for comparing
  // the two ways).
  void CheckWholeAtCommit(bool on) { checkWhole_ = on; }
  bool HasError() const;
  void ClearError();
  ValidityMessage* GetLastError() const { return lastError_.get(); }

  void TraceEntity(CEntity* e) { traced_.push_back(e); }
  void PopEntity(CEntity* e);

 private:
  void TakeMaterialsAndDefinitions(CModelData& data);
  // A destroyed entity leaves every live model's selection, opened path and
  // trace list, so none of them can hand out freed memory.
  static void ForgetEntity(CEntity* e);

  std::vector<CEntity*> traced_;
  std::set<CEntity*> selection_;
  CInstancePath activePath_;
  std::vector<CMaterial*> materials_;
  std::vector<CComponentDefinition*> definitions_;
  CComponent topComponent_;
  std::wstring filePath_;
  CUndoManager* undoManager_;
  std::unique_ptr<ValidityMessage> lastError_;
  bool checkWhole_ = false;
  bool lastReportEmpty_ = true;  // the last check wrote nothing and found nothing
};

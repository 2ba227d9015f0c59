/*
 * Makes a pick item for an entity hit directly in the active component.
 */
#include "interaction/picked_item.h"

#include "entities/entity.h"

// The path holds only the entity itself; a null entity gives is_inst false.
PickedItem::PickedItem(CEntity* entity)
    : inst_path{EntityRef(entity)}, e(entity), is_inst(entity && entity->Type() == kTypeInstance) {}

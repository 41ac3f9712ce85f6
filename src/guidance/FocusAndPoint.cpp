/*
 * Starts the camera focus and the arrow independently; neither waits for the other, so an
 * `arrowDelay` of 1 shows the arrow midway through the 2 s focus.
 */
#include "guidance/FocusAndPoint.h"

#include "guidance/ArrowIndicator.h"
#include "guidance/CamManager.h"
#include "host/scene/SceneNode.h"

void focusAndPoint(const host::Ref<host::SceneNode>& focus, const host::Ref<host::SceneNode>& pointAt,
                   float arrowDelay, host::vec3 arrowOffset) {
    if (focus && CamManager::instance)
        CamManager::instance->FocusOnObject(focus, CamManager::kGuidanceFocusDuration);
    if (pointAt && ArrowIndicator::instance)
        ArrowIndicator::instance->Indicate(pointAt, arrowDelay, arrowOffset);
}

/*
 * Makes itself the delegate of each mouse found at construction, then starts it; destruction stops
 * each mouse before taking the delegate away.
 */
#include "input/mouse/PVLClickRecognizer.h"

PVLClickRecognizer::PVLClickRecognizer() : m_allMice(YarrowMouse::allMice())
{
    for (const auto& mouse : m_allMice) {
        mouse->setDelegate(this);
        mouse->startListening();
    }
}

PVLClickRecognizer::~PVLClickRecognizer()
{
    for (const auto& mouse : m_allMice) {
        mouse->stopListening();
        mouse->setDelegate(nullptr);
    }
    m_allMice.clear();
    m_mouseButtons.clear();
}

#pragma once

#include <cstddef>
#include <cstdint>

// One contact of a contact frame, in the fixed 96-byte layout the multitouch device
// layer delivers (an array with a stride of 96 bytes, little-endian fields).
struct MultitouchContact
{
    int32_t frame = 0; // frame number; stamps the first appearance of an identifier
    int32_t reserved4 = 0;
    double timestamp = 0; // seconds
    int32_t identifier = 0; // stable while the contact lasts
    int32_t state = 0;
    int32_t fingerKind = 0; // 1, 6, 7 and 12 are thumb candidates
    int32_t reserved28 = 0;
    float x = 0; // 0 left edge .. 1 right edge
    float y = 0; // 0 edge nearest the user .. 1 far edge
    float normalizedVelocityX = 0;
    float normalizedVelocityY = 0;
    float size = 0; // above 2.2 counts as a palm
    float pressure = 0;
    float angle = 0; // of the contact ellipse, radians
    float majorAxis = 0;
    float minorAxis = 0;
    float reserved68 = 0;
    float reserved72 = 0;
    float velocityX = 0; // absolute units per second
    float velocityY = 0;
    uint8_t reserved84[12] = {};
};

static_assert(sizeof(MultitouchContact) == 96);
static_assert(offsetof(MultitouchContact, timestamp) == 8);
static_assert(offsetof(MultitouchContact, identifier) == 16);
static_assert(offsetof(MultitouchContact, fingerKind) == 24);
static_assert(offsetof(MultitouchContact, x) == 32);
static_assert(offsetof(MultitouchContact, size) == 48);
static_assert(offsetof(MultitouchContact, angle) == 56);
static_assert(offsetof(MultitouchContact, minorAxis) == 64);
static_assert(offsetof(MultitouchContact, velocityX) == 76);
static_assert(offsetof(MultitouchContact, velocityY) == 80);

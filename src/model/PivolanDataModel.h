#pragma once

#include "platform/store/EntityDescription.h"

// The configuration model ("Pivolan_DataModel"): the thirteen entities, their
// attributes, the relationship pairs with their delete rules, and the index that trigger
// lookups select through. Built once; shared by every configuration store and context.
class PivolanDataModel
{
public:
    static const pvl::ObjectModel& model();
};

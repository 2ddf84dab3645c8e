// The project classes: every class of the project database and the documents that share its vocabulary.
#pragma once

#include "project/TWActions.h"
#include "project/TWConditions.h"
#include "project/TWFeatures.h"
#include "project/TWItems.h"
#include "project/TWLanguages.h"
#include "project/TWMainDatabase.h"
#include "project/TWPackages.h"
#include "project/TWParams.h"
#include "project/TWTypes.h"

// The ten settings pages, on their templates.
#pragma once

#include "ButtonAssignments.h"
#include "LandingPage.h"
#include "OptionPages.h"
#include "Overview.h"
#include "ProfileMgr.h"
#include "PageBase.h"
#include "ProfileBasics.h"

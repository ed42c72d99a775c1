#include "providers/user_profile_provider.h"

#include "model/VUJack.h"

VUJack::~VUJack() = default;

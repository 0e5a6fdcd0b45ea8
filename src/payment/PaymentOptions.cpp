#include "payment/PaymentOptions.h"

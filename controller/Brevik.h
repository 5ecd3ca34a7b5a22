#pragma once
// The motion-controller board interface.

namespace tavrin {

void BrevikDCXResetController();

}  // namespace tavrin

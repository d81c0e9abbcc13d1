// Building raster rewrite errors.
#pragma once

#include <expected>
#include <string>

#include "vk/pdf/raster.hpp"

namespace vk::pdf::detail {

// Returning std::unexpected rather than a std::expected lets one helper serve functions with
// different value types, since it converts to each of them.
inline std::unexpected<PdfRasterError> raster_error(PdfRasterErrorCode code, std::string message) {
  // The initialisers are positional: message comes before code, the reverse of the parameter
  // order.
  return std::unexpected(PdfRasterError{std::move(message), code});
}
inline std::unexpected<PdfRasterError> invalid_contract(std::string message) {
  return raster_error(PdfRasterErrorCode::InvalidContract, std::move(message));
}
inline std::unexpected<PdfRasterError> raster_limit(std::string message) {
  return raster_error(PdfRasterErrorCode::LimitExceeded, std::move(message));
}
inline std::unexpected<PdfRasterError> source_rejected(std::string message) {
  return raster_error(PdfRasterErrorCode::SourceRejected, std::move(message));
}
// For output that fails its check, as opposed to a bad request or source.
inline std::unexpected<PdfRasterError> verification_failed(std::string message) {
  return raster_error(PdfRasterErrorCode::VerificationFailed, std::move(message));
}

}  // namespace vk::pdf::detail

// Building inspection errors.
#pragma once

#include <expected>
#include <string>

#include "vk/pdf/inspection.hpp"

namespace vk::pdf::detail {

// Builds failed results for PDF inspection: each helper moves its message into a
// PdfInspectionError, pairs it with one fixed code and wraps both in std::unexpected, so that a
// function returning std::expected with that error type can return the call directly, whatever its
// value type.
inline std::unexpected<PdfInspectionError> invalid_document(std::string message) {
  return std::unexpected(PdfInspectionError{std::move(message), PdfInspectionErrorCode::InvalidDocument});
}
inline std::unexpected<PdfInspectionError> document_limit(std::string message) {
  return std::unexpected(PdfInspectionError{std::move(message), PdfInspectionErrorCode::DocumentLimitExceeded});
}
inline std::unexpected<PdfInspectionError> invalid_observation(std::string message) {
  return std::unexpected(PdfInspectionError{std::move(message), PdfInspectionErrorCode::InvalidObservation});
}
inline std::unexpected<PdfInspectionError> observation_limit(std::string message) {
  return std::unexpected(PdfInspectionError{std::move(message), PdfInspectionErrorCode::ObservationLimitExceeded});
}

}  // namespace vk::pdf::detail

// vk::payloads: the JSON payloads of the Python API besides the search
// configuration. Readers turn one JSON text into plain records or fail with
// one message; checks and conversions turn records into what the executor,
// the DOCX and the PDF subsystems take; writers print output records as
// compact JSON. Nothing keeps state between calls.
//
//   operators.hpp          operators_json and the OperatorConfig it becomes
//   caller_detections.hpp  caller-detection requests and their checks
//   session_inputs.hpp     plan_docx_text_batch inputs and plan results
//   external_batch.hpp     external detection batches, their limits and conversion
//   results.hpp            static result, result events, diagnostics, envelope
//   docx.hpp               DOCX rewrite plans and block location records
//   pdf.hpp                PDF page observations and raster requests
//   offsets.hpp            UTF-8 byte <-> UTF-16 code unit offsets of one text
//   error.hpp              the error type (kind + complete display text)
#pragma once

#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/digest.hpp"
#include "vk/payloads/docx.hpp"
#include "vk/payloads/error.hpp"
#include "vk/payloads/external_batch.hpp"
#include "vk/payloads/offsets.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/payloads/pdf.hpp"
#include "vk/payloads/results.hpp"
#include "vk/payloads/session_inputs.hpp"

#pragma once

#include "documentimpactdetail.h"

// One discount applied to a document, with its detail. Plain data.
class DocumentImpact
{
public:
    DocumentImpact() = default;
    explicit DocumentImpact(const DocumentImpactDetail &detail) : m_detail(detail) {}
    virtual ~DocumentImpact() = default;

    DocumentImpactDetail getDetail() const { return m_detail; }
    void setDetail(const DocumentImpactDetail &detail) { m_detail = detail; }

private:
    DocumentImpactDetail m_detail;
};

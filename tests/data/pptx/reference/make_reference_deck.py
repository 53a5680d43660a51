#!/usr/bin/env python3
"""Writes reference_deck.pptx: a two-slide deck written by hand to compare slide images with
LibreOffice's. Slide 1 (light layout): a bulleted and numbered body, a Times New Roman paragraph
and a Hebrew line. Slide 2 (a dark layout that overrides the master's colour map): a two-row table
whose rows are written with h="0", and light text on the dark background.

The reference images were made once with LibreOffice, never in a test run:
  python3 make_reference_deck.py
  soffice --headless --convert-to pdf reference_deck.pptx
  pdftoppm -png -r 96 reference_deck.pdf reference_deck
"""
import os
import zipfile

P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rels(items):
    out = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    for rid, kind, target in items:
        out += f'<Relationship Id="{rid}" Type="{REL}{kind}" Target="{target}"/>'
    return out + '</Relationships>'


CONTENT_TYPES = (
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/ppt/presentation.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
    '<Override PartName="/ppt/slideMasters/slideMaster1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>'
    '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>'
    '<Override PartName="/ppt/slideLayouts/slideLayout2.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>'
    '<Override PartName="/ppt/slides/slide1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>'
    '<Override PartName="/ppt/slides/slide2.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>'
    '<Override PartName="/ppt/theme/theme1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>'
    '<Override PartName="/docProps/core.xml" '
    'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '</Types>')

CORE = (
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Reference deck</dc:title>'
    '<dc:creator>Quarn Team</dc:creator></cp:coreProperties>')

PRESENTATION = (
    f'<p:presentation {P}>'
    '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
    '<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>'
    '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
    '</p:presentation>')


def scheme(name, color):
    return f'<a:{name}><a:srgbClr val="{color}"/></a:{name}>'


THEME = (
    '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Reference">'
    '<a:themeElements><a:clrScheme name="Reference">'
    + scheme('dk1', '000000') + scheme('lt1', 'FFFFFF') + scheme('dk2', '1F2A44') + scheme('lt2', 'E7E6E6')
    + scheme('accent1', '4472C4') + scheme('accent2', 'ED7D31') + scheme('accent3', 'A5A5A5')
    + scheme('accent4', 'FFC000') + scheme('accent5', '5B9BD5') + scheme('accent6', '70AD47')
    + scheme('hlink', '0563C1') + scheme('folHlink', '954F72') +
    '</a:clrScheme><a:fontScheme name="Reference">'
    '<a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
    '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>'
    '</a:fontScheme><a:fmtScheme name="Reference">'
    '<a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"><a:tint val="50000"/></a:schemeClr></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"><a:shade val="50000"/></a:schemeClr></a:solidFill></a:fillStyleLst>'
    '<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
    '<a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
    '<a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
    '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>'
    '<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>'
    '<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"><a:tint val="95000"/></a:schemeClr></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"><a:shade val="80000"/></a:schemeClr></a:solidFill></a:bgFillStyleLst>'
    '</a:fmtScheme></a:themeElements></a:theme>')


def xfrm(x, y, cx, cy):
    return f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'


def placeholder(sid, name, ph, geometry='', body='<a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p>'):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="{name}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            f'<p:nvPr>{ph}</p:nvPr></p:nvSpPr><p:spPr>{geometry}</p:spPr><p:txBody>{body}</p:txBody></p:sp>')


GROUP = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
         '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
         '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')

TITLE_BOX = xfrm(838200, 365125, 10515600, 1325563)
BODY_BOX = xfrm(838200, 1825625, 10515600, 4351338)


def level(n, size, bullet='<a:buFont typeface="Arial"/><a:buChar char="&#8226;"/>'):
    margin = 228600 + 457200 * (n - 1)
    return (f'<a:lvl{n}pPr marL="{margin}" indent="-228600" algn="l">'
            f'<a:spcBef><a:spcPts val="1000"/></a:spcBef>{bullet}'
            f'<a:defRPr sz="{size}"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
            '<a:latin typeface="+mn-lt"/></a:defRPr></a:lvl' + str(n) + 'pPr>')


MASTER = (
    f'<p:sldMaster {P}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg><p:spTree>'
    + GROUP
    + placeholder(2, 'Title Placeholder 1', '<p:ph type="title"/>', TITLE_BOX,
                  '<a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/>'
                  '<a:t>Click to edit Master title style</a:t></a:r></a:p>')
    + placeholder(3, 'Text Placeholder 2', '<p:ph type="body" idx="1"/>', BODY_BOX,
                  '<a:bodyPr/><a:lstStyle/><a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/>'
                  '<a:t>Click to edit Master text styles</a:t></a:r></a:p>')
    + '</p:spTree></p:cSld>'
    '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
    'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
    '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/>'
    '</p:sldLayoutIdLst>'
    '<p:txStyles><p:titleStyle><a:lvl1pPr algn="l"><a:defRPr sz="4000"><a:solidFill><a:schemeClr val="tx1"/>'
    '</a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>'
    '<p:bodyStyle>' + level(1, 2400) + level(2, 2000, '<a:buFont typeface="Arial"/><a:buChar char="&#8211;"/>')
    + level(3, 1800) + '</p:bodyStyle>'
    '<p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
    '<a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>')


def layout(name, kind, colour_map):
    return (f'<p:sldLayout {P} type="{kind}" preserve="1"><p:cSld name="{name}"><p:spTree>' + GROUP
            + placeholder(2, 'Title 1', '<p:ph type="title"/>')
            + placeholder(3, 'Content Placeholder 2', '<p:ph idx="1"/>')
            + '</p:spTree></p:cSld>' + colour_map + '</p:sldLayout>')


LIGHT_LAYOUT = layout('Title and Content', 'obj', '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>')
# The dark layout swaps background and text colours: bg1 becomes black, tx1 white.
DARK_LAYOUT = layout(
    'Dark Title and Content', 'obj',
    '<p:clrMapOvr><a:overrideClrMapping bg1="dk1" tx1="lt1" bg2="dk2" tx2="lt2" accent1="accent1" '
    'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
    'folHlink="folHlink"/></p:clrMapOvr>')


def run(text, props=''):
    return f'<a:r><a:rPr lang="en-US" dirty="0"{props}/><a:t>{text}</a:t></a:r>'


def slide(shapes):
    return (f'<p:sld {P}><p:cSld><p:spTree>' + GROUP + shapes + '</p:spTree></p:cSld>'
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')


def title(text):
    return placeholder(2, 'Title 1', '<p:ph type="title"/>', '',
                       f'<a:bodyPr/><a:lstStyle/><a:p>{run(text)}</a:p>')


NUMBERED = '<a:pPr marL="457200" indent="-457200"><a:buFont typeface="+mj-lt"/><a:buAutoNum type="arabicPeriod"/></a:pPr>'
SLIDE1_BODY = (
    '<a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>'
    f'<a:p>{run("Water the beds in the morning")}</a:p>'
    f'<a:p><a:pPr lvl="1"/>{run("Twice a week in summer")}</a:p>'
    f'<a:p>{run("Mulch the paths")}</a:p>'
    f'<a:p>{NUMBERED}{run("Dig the north bed")}</a:p>'
    f'<a:p>{NUMBERED}{run("Sow the beans")}</a:p>'
    f'<a:p>{NUMBERED}{run("Lay the gravel")}</a:p>')

TIMES = (
    '<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr>'
    + xfrm(838200, 5029200, 10515600, 523220) + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/>'
    '</p:spPr><p:txBody><a:bodyPr wrap="square"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p>'
    '<a:r><a:rPr lang="en-US" sz="2400" dirty="0"><a:latin typeface="Times New Roman"/>'
    '<a:cs typeface="Times New Roman"/></a:rPr><a:t>A paragraph set in Times New Roman, as old reports were.</a:t>'
    '</a:r></a:p></p:txBody></p:sp>')

HEBREW = (
    '<p:sp><p:nvSpPr><p:cNvPr id="5" name="TextBox 4"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr>'
    + xfrm(838200, 5715000, 10515600, 523220) + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/>'
    '</p:spPr><p:txBody><a:bodyPr wrap="square"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:pPr algn="r" rtl="1"/>'
    '<a:r><a:rPr lang="he-IL" sz="2400" dirty="0"><a:latin typeface="Arial"/><a:cs typeface="Arial"/></a:rPr>'
    '<a:t>\u05de\u05e2\u05d1\u05d3\u05d4 \u05e8\u05d0\u05e9\u05d9\u05ea</a:t></a:r></a:p></p:txBody></p:sp>')

SLIDE1 = slide(title('Garden tasks')
               + placeholder(3, 'Content Placeholder 2', '<p:ph idx="1"/>', xfrm(838200, 1600200, 10515600, 3352800),
                             SLIDE1_BODY)
               + TIMES + HEBREW)


def cell(text, fill):
    line = ''.join(f'<a:{edge} w="12700"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:{edge}>'
                   for edge in ('lnL', 'lnR', 'lnT', 'lnB'))
    return (f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="2000" dirty="0">'
            f'<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:rPr><a:t>{text}</a:t></a:r></a:p></a:txBody>'
            f'<a:tcPr>{line}<a:solidFill><a:srgbClr val="{fill}"/></a:solidFill></a:tcPr></a:tc>')


TABLE = (
    '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 3"/><p:cNvGraphicFramePr>'
    '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
    '<p:xfrm><a:off x="838200" y="1828800"/><a:ext cx="10515600" cy="0"/></p:xfrm><a:graphic>'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1"/>'
    '<a:tblGrid><a:gridCol w="5257800"/><a:gridCol w="5257800"/></a:tblGrid>'
    '<a:tr h="0">' + cell('Bed', '4472C4') + cell('Crop', '4472C4') + '</a:tr>'
    '<a:tr h="0">' + cell('North', '2F5597') + cell('Beans and peas', '2F5597') + '</a:tr>'
    '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')

SLIDE2 = slide(title('Beds on a dark layout') + TABLE
               + placeholder(3, 'Content Placeholder 2', '<p:ph idx="1"/>', xfrm(838200, 3657600, 10515600, 2286000),
                             '<a:bodyPr/><a:lstStyle/>'
                             f'<a:p>{run("Light text on the dark background")}</a:p>'
                             f'<a:p><a:pPr lvl="1"/>{run("Its colours come from the layout")}</a:p>'))

PARTS = {
    '[Content_Types].xml': CONTENT_TYPES,
    '_rels/.rels': rels([('rId1', 'officeDocument', 'ppt/presentation.xml'),
                         ('rId2', 'metadata/core-properties', 'docProps/core.xml')]).replace(
        REL + 'metadata/core-properties',
        'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties'),
    'docProps/core.xml': CORE,
    'ppt/presentation.xml': PRESENTATION,
    'ppt/_rels/presentation.xml.rels': rels([('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'),
                                             ('rId2', 'slide', 'slides/slide1.xml'),
                                             ('rId3', 'slide', 'slides/slide2.xml'),
                                             ('rId4', 'theme', 'theme/theme1.xml')]),
    'ppt/slideMasters/slideMaster1.xml': MASTER,
    'ppt/slideMasters/_rels/slideMaster1.xml.rels': rels([('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'),
                                                         ('rId2', 'slideLayout', '../slideLayouts/slideLayout2.xml'),
                                                         ('rId3', 'theme', '../theme/theme1.xml')]),
    'ppt/slideLayouts/slideLayout1.xml': LIGHT_LAYOUT,
    'ppt/slideLayouts/_rels/slideLayout1.xml.rels': rels([('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')]),
    'ppt/slideLayouts/slideLayout2.xml': DARK_LAYOUT,
    'ppt/slideLayouts/_rels/slideLayout2.xml.rels': rels([('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')]),
    'ppt/slides/slide1.xml': SLIDE1,
    'ppt/slides/_rels/slide1.xml.rels': rels([('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml')]),
    'ppt/slides/slide2.xml': SLIDE2,
    'ppt/slides/_rels/slide2.xml.rels': rels([('rId1', 'slideLayout', '../slideLayouts/slideLayout2.xml')]),
    'ppt/theme/theme1.xml': THEME,
}

if __name__ == '__main__':
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'reference_deck.pptx')
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, xml in PARTS.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, HEAD + xml)
    print(out)

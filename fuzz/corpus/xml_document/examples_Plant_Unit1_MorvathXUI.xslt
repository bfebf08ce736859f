<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/">
<html>
<head>
<title>Pump House</title>
<link rel="stylesheet" href="viewer.css"/>
<script type="text/javascript" src="viewer.js"></script>
<script type="text/javascript">
  var markupFilename = "markup.xml";
  function OnViewerReady()
  {
		MV_Control.LoadMarks(markupFilename, false);
  }
</script>
</head>
<body onload="OnViewerReady()"><div id="viewer"></div></body>
</html>
</xsl:template>
</xsl:stylesheet>

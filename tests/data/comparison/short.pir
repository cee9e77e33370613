>P1;two
structureX:d1yeb__:-5:@:-4:@::::
TE----------------------------------------------------------------------------------------------------------*

>P1;yeb
structureX:d1yeb__:FIRST:@:LAST:@::::
TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE*

